// One process per settings folder: which socket a folder gets, the hand-over of a second launch, and a
// socket left behind by a process that was killed.
#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Role = SingleInstance::Role;

// What a process killed while serving leaves: a socket file that nobody listens on.
bool leaveDeadSocket(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (native.size() >= qsizetype(sizeof address.sun_path)) return false;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound && QFile::exists(path);
}

TEST(SingleInstance, EachFolderHasOneSocketInTheRuntimeFolderWhateverItsSpelling) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir(home.path()).mkpath("real/Quorvix/Harvelon"));
    ASSERT_TRUE(QFile::link(home.filePath("real"), home.filePath("linked")));
    const QString folder = home.filePath("real/Quorvix/Harvelon");

    const QString path = SingleInstance::socketPath(folder);
    EXPECT_EQ(QFileInfo(path).absolutePath(),
              QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    for (const QString& same :
         {home.filePath("real/Quorvix/../Quorvix/Harvelon/"), home.filePath("linked/Quorvix/Harvelon")})
        EXPECT_EQ(SingleInstance::socketPath(same), path) << same.toStdString();
    // Folders that do not exist yet (a first run) resolve alike too.
    EXPECT_EQ(SingleInstance::socketPath(home.filePath("linked/new/Harvelon")),
              SingleInstance::socketPath(home.filePath("real/new/Harvelon")));
    for (const QString& other : {home.filePath("real/Quorvix"), home.filePath("real/new/Harvelon")})
        EXPECT_NE(SingleInstance::socketPath(other), path) << other.toStdString();
    EXPECT_EQ(SingleInstance::socketPath(QString()), QString());
}

TEST(SingleInstance, ASecondLaunchHandsOverAndTheFirstHearsOneReopen) {
    QTemporaryDir settings;
    SingleInstance first(settings.filePath("a"));
    QSignalSpy reopens(&first, &SingleInstance::reopenRequested);
    ASSERT_EQ(first.start(), Role::Primary);

    SingleInstance other(settings.filePath("b"));
    EXPECT_EQ(other.start(), Role::Primary) << "another settings folder runs on its own";

    // A stranger's line is no request.
    QLocalSocket stranger;
    stranger.connectToServer(SingleInstance::socketPath(settings.filePath("a")));
    ASSERT_TRUE(stranger.waitForConnected(2000));
    stranger.write("quit\n");
    stranger.waitForBytesWritten(2000);

    SingleInstance second(settings.filePath("a"));
    EXPECT_EQ(second.start(), Role::HandedOver);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reopens.size() >= 1; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(reopens.size(), 1);
}

TEST(SingleInstance, WhatAKilledProcessLeftIsReplaced) {
    QTemporaryDir settings;
    const QString folder = settings.filePath("killed");
    const QString path = SingleInstance::socketPath(folder);
    const struct {
        const char* what;
        std::function<bool()> leave;
    } cases[] = {
        {"a socket nobody listens on", [&] { return leaveDeadSocket(path); }},
        {"a stray file",
         [&] {
             QFile f(path);
             return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
         }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.leave()) << c.what;
        SingleInstance revived(folder);
        QSignalSpy reopens(&revived, &SingleInstance::reopenRequested);
        ASSERT_EQ(revived.start(), Role::Primary) << c.what;
        SingleInstance later(folder);
        EXPECT_EQ(later.start(), Role::HandedOver) << c.what;
        EXPECT_TRUE(QTest::qWaitFor([&] { return reopens.size() == 1; }, 5000)) << c.what;
    }
}

} // namespace
