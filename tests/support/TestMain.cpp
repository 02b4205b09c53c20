// Entry point of every test executable: offscreen platform, temporary home, one QApplication, one
// application object (Main) and one crawl engine for the code paths that are handed none, then
// GoogleTest. The engine is shut down when the tests are over: it must leave no thread behind.
#include "support/TestEnvironment.h"

#include "app/core/Main.h"
#include "common/EventDispatch.h"
#include "common/LocalizedText.h"
#include "crawler/worker/CrawlEngine.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest/qtestmouse.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {
QTemporaryDir* g_home = nullptr;

// QTest remembers the buttons it has pressed for every later mouse event of the process: a button left
// down turns the next test's pointer moves into drags that enter no widget. A test that leaves one down
// fails here, by name, and the next one starts with the button up.
class ReleasedButtonsCheck : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (QTestPrivate::qtestMouseButtons == Qt::NoButton) return;
        ADD_FAILURE() << "the test ends with a mouse button held down (buttons "
                      << int(QTestPrivate::qtestMouseButtons) << "): release it as the user would";
        QTestPrivate::qtestMouseButtons = Qt::NoButton;
    }
};
} // namespace

QString TestEnvironment::homePath() {
    return g_home ? g_home->path() : QString();
}

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) return RUN_ALL_TESTS();

    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    useQtEventDispatcher(); // as the application does
    QTemporaryDir home(QDir::tempPath() + "/hv-test-home-XXXXXX");
    g_home = &home;
    const QByteArray h = home.path().toUtf8();
    qputenv("HOME", h);
    qputenv("XDG_CONFIG_HOME", h + "/.config");
    qputenv("XDG_DATA_HOME", h + "/.local/share");
    qputenv("XDG_CACHE_HOME", h + "/.cache");
    qputenv("XDG_DOCUMENTS_DIR", h + "/Documents");
    qputenv("XDG_RUNTIME_DIR", h + "/.runtime");
    // No test may reach the user's keyring or session services.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Nor the machine's own services: the sleep lock of a crawl finds no system bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + h + "/no-system-bus");
    QDir(home.path()).mkpath(".runtime");
    QFile::setPermissions(home.path() + "/.runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QApplication qapp(argc, argv);
    CrawlEngine engine;
    CrawlEngine::setStandard(&engine);
    auto app = std::make_unique<Main>();
    // Tests compare with the English texts, whatever the machine's language.
    LocalizedText::setCurrentLanguage(QStringLiteral("en"));
    // Appended last, so it hears of a test's end before the printer reports the test.
    ::testing::UnitTest::GetInstance()->listeners().Append(new ReleasedButtonsCheck);
    int rc = RUN_ALL_TESTS();
    app.reset();
    if (!engine.shutdown(QDeadlineTimer(10000))) {
        std::fprintf(stderr, "The crawl engine did not stop within its deadline.\n");
        rc = rc ? rc : 1;
    }
    CrawlEngine::setStandard(nullptr);
    g_home = nullptr;
    return rc;
}
