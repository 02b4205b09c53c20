// The process's own dispatcher choice stays its own: a program opened for the user starts without it,
// and the process keeps it all along, also while other threads run.
#include "common/EventDispatch.h"
#include "common/desktop/SystemOpener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(EventDispatch, AProgramOpenedForTheUserStartsWithoutTheChoiceWhichTheProcessNeverDrops) {
    // The test process made the choice at start, as the application does.
    ASSERT_TRUE(qEnvironmentVariableIsSet("QT_NO_GLIB"));
    // The desktop's opener, standing in: it writes down what it was given and the environment it got.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    QFile opener(bin.filePath("xdg-open"));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nenv > \"$0.env.part\"\nmv \"$0.env.part\" "
                 "\"$0.env\"\n");
    opener.close();
    ASSERT_TRUE(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);

    // Another thread reads the environment all the while, as the crawl's threads may.
    std::atomic<bool> stop = false;
    std::atomic<int> lapses = 0;
    std::thread reader([&] {
        while (!stop)
            if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) ++lapses;
    });
    const QUrl address(QStringLiteral("https://example.org/a b?x=1&y=-z"));
    const bool opened = openWithSystem(address);
    stop = true;
    reader.join();
    qputenv("PATH", path);

    EXPECT_TRUE(opened);
    EXPECT_EQ(lapses, 0) << "the process's environment changed while another thread read it";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(opener.fileName() + ".env"); }, 10000));
    QFile env(opener.fileName() + ".env"), args(opener.fileName() + ".args");
    ASSERT_TRUE(env.open(QIODevice::ReadOnly));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_FALSE(("\n" + env.readAll()).contains("\nQT_NO_GLIB="))
        << "the opened program got the process's choice";
    EXPECT_EQ(args.readAll(), address.toEncoded() + '\n') << "one argument: the address";
    EXPECT_TRUE(qEnvironmentVariableIsSet("QT_NO_GLIB"));
}

} // namespace
