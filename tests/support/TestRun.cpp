#include "support/TestRun.h"

#include "support/TestEnvironment.h"

#include "common/EventDispatch.h"
#include "common/LocalizedText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {
QTemporaryDir* g_home = nullptr;
AppSettings* g_settings = nullptr;
} // namespace

AppSettings* RunSettings() {
    return g_settings;
}

QString TestEnvironment::homePath() {
    return g_home ? g_home->path() : QString();
}

namespace TestRun {

int run(int argc, char** argv, const QtAppMaker& makeQtApp, const SettingsMaker& makeSettings,
        const AroundTests& around) {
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
    // A relative path (a worker's own default download folder, "Downloads") resolves inside the
    // temporary home, never in the checkout the tests are started from.
    QDir::setCurrent(home.path());
    QDir(home.path()).mkpath(".runtime");
    QFile::setPermissions(home.path() + "/.runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const std::unique_ptr<QCoreApplication> qapp = makeQtApp(argc, argv);
    const Tests tests = [&makeSettings] {
        std::unique_ptr<AppSettings> settings = makeSettings();
        g_settings = settings.get();
        // Tests compare with the English texts, whatever the machine's language.
        LocalizedText::setCurrentLanguage(QStringLiteral("en"));
        const int rc = RUN_ALL_TESTS();
        g_settings = nullptr;
        return rc;
    };
    const int rc = around ? around(tests) : tests();
    g_home = nullptr;
    return rc;
}

} // namespace TestRun
