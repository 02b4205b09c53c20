// The preferences window driven as a user drives it: opened from the toolbar and from the Edit menu,
// every pane shown by its toolbar item, one setting changed on each, OK, and the settings file holds
// them; Factory Settings then Escape leaves the file-type map as it was.
#include "RealInputSession.h"

#include "common/Texts.h"
#include "support/ProxyServer.h"

namespace {

// The download flag of an extension in the settings file's file-type map, or "" when it is missing.
QString mapFlag(const QStringList& mapLines, const QString& ext) {
    for (const QString& line : mapLines) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() >= 7 && fields.at(2) == ext) return fields.at(6);
    }
    return {};
}

} // namespace

class PreferencesRealInput : public RealInputSession {
protected:
    bool paneShows(const QString& button, const QString& control) {
        return clickControl(button, 1, QStringLiteral("Preferences")) && waitForControl(control).has_value();
    }
    // Clicks a check box on its box: a wide box takes clicks on its box and caption only.
    bool clickBox(const QString& name) {
        const std::optional<ScreenControl> box = waitForControl(name);
        return box && click(QPoint(box->rect.left() + 8, box->centre().y()));
    }
    // Clicks a button that closes the window: afterwards no window has the keyboard until the next
    // click gives it one (there is no window manager).
    bool clickClosing(const QString& name) {
        const std::optional<ScreenControl> button = waitForControl(name);
        return button && click(button->centre());
    }
    bool prefsClosed() {
        return waitFor([&] { return !control(QStringLiteral("Dlg_Prefs")); }, QStringLiteral("the window closed"));
    }
};

TEST_F(PreferencesRealInput, EveryPaneChangedAndStoredByOkEscapeRestoresTheMap) {
    ASSERT_TRUE(launch());
    ASSERT_TRUE(clickControl(QStringLiteral("PreferencesButton")));
    ASSERT_TRUE(waitForControl(QStringLiteral("Push_Ok")));

    // General: only deeper addresses.
    ASSERT_TRUE(paneShows(QStringLiteral("GeneralButton"), QStringLiteral("CK_DeeperOnly")));
    ASSERT_TRUE(clickBox(QStringLiteral("CK_DeeperOnly")));
    ASSERT_TRUE(waitForControl(QStringLiteral("CK_DeeperOnly"), [](const ScreenControl& c) { return c.checked == true; }));
    // Files: the Select menu opens as the mouse goes down; Movies leaves only the video types ticked.
    ASSERT_TRUE(paneShows(QStringLiteral("FilesButton"), QStringLiteral("BevelButton1")));
    ASSERT_TRUE(clickControl(QStringLiteral("BevelButton1")));
    ASSERT_TRUE(clickControl(Multilingua::kMovies() + QStringLiteral(" (MOV, MPG,...)")));
    // Download: the cookies log.
    ASSERT_TRUE(paneShows(QStringLiteral("DownloadButton"), QStringLiteral("CK_LogCookies")));
    ASSERT_TRUE(clickBox(QStringLiteral("CK_LogCookies")));
    // Skip: a rule typed with blanks around it.
    ASSERT_TRUE(paneShows(QStringLiteral("SkipButton"), QStringLiteral("ED_SkipURL")));
    ASSERT_TRUE(clickControl(QStringLiteral("ED_SkipURL")));
    ASSERT_TRUE(type(QStringLiteral(" ads.example ")));
    ASSERT_TRUE(waitForControl(QStringLiteral("Push_SkipAdd"), [](const ScreenControl& c) { return c.enabled; }));
    ASSERT_TRUE(clickControl(QStringLiteral("Push_SkipAdd")));
    // Network: a typed user agent.
    ASSERT_TRUE(paneShows(QStringLiteral("NetworkButton"), QStringLiteral("ED_UserAgent")));
    ASSERT_TRUE(clickControl(QStringLiteral("ED_UserAgent")));
    ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(type(QStringLiteral("Robot/2")));
    screenshot(QStringLiteral("network"));
    ASSERT_TRUE(clickClosing(QStringLiteral("Push_Ok")));
    ASSERT_TRUE(prefsClosed());

    // OK has saved the settings file.
    EXPECT_EQ(settingsValues(QStringLiteral("Deeper_URLs_Only=")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(settingsValues(QStringLiteral("LogCookies=")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(settingsValues(QStringLiteral("UserAgent=")), QStringList{QStringLiteral("Robot/2")});
    EXPECT_EQ(settingsValues(QStringLiteral("/URLSkip=")), QStringList{QStringLiteral("0\tads.example\t1")});
    const QStringList map = settingsValues(QStringLiteral("/Etx_Map_entry="));
    EXPECT_EQ(mapFlag(map, QStringLiteral(".gif")), QStringLiteral("0"));
    EXPECT_EQ(mapFlag(map, QStringLiteral(".mov")), QStringLiteral("1"));

    // From the Edit menu: the window shows the stored settings; Factory Settings rebuilds the map at
    // once, and Escape puts it back.
    ASSERT_TRUE(clickControl(QStringLiteral("StaticText2")));
    ASSERT_TRUE(chooseMenuItem(QStringLiteral("EditMenu"), QStringLiteral("EditPreferences")));
    ASSERT_TRUE(waitForControl(QStringLiteral("CK_DeeperOnly"), [](const ScreenControl& c) { return c.checked == true; }));
    ASSERT_TRUE(clickControl(QStringLiteral("Push_FactorSettings")));
    ASSERT_TRUE(waitForControl(QStringLiteral("CK_DeeperOnly"), [](const ScreenControl& c) { return c.checked == false; }));
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(prefsClosed());

    // Quitting saves the application's settings once more: the map is the one OK stored.
    ASSERT_TRUE(clickControl(QStringLiteral("StaticText2")));
    ASSERT_TRUE(quit());
    const QStringList after = settingsValues(QStringLiteral("/Etx_Map_entry="));
    EXPECT_EQ(after.size(), map.size());
    EXPECT_EQ(mapFlag(after, QStringLiteral(".gif")), QStringLiteral("0"));
    EXPECT_EQ(settingsValues(QStringLiteral("Deeper_URLs_Only=")), QStringList{QStringLiteral("1")});
}

// The session has no keyring (no session bus): the proxy password typed in Network is announced as not
// stored at the first OK only, and still logs the crawl in through a real proxy in the same run.
TEST_F(PreferencesRealInput, APasswordTheKeyringCannotKeepIsAnnouncedOnceAndLogsTheCrawlIn) {
    if (!ProxyServer::isAvailable()) GTEST_SKIP() << "tinyproxy is not installed";
    ProxyServer proxy;
    ASSERT_TRUE(proxy.start(QStringLiteral("alice"), QStringLiteral("s3cret")))
        << proxy.error().toStdString();
    const QString start = serveSite(3);
    ASSERT_FALSE(start.isEmpty());
    settings()[QStringLiteral("UseProxy=")] = QStringLiteral("1");
    settings()[QStringLiteral("ProxyServer=")] = QStringLiteral("127.0.0.1");
    settings()[QStringLiteral("ProxyPort=")] = QString::number(proxy.port());
    settings()[QStringLiteral("ProxyUserID=")] = QStringLiteral("alice");
    ASSERT_TRUE(launch());

    const QString notKept = QStringLiteral("The proxy password could not be stored in the system's keyring.");
    const auto alertShown = [&] {
        for (const ScreenControl& c : controls())
            if (c.text == notKept) return true;
        return false;
    };
    ASSERT_TRUE(clickControl(QStringLiteral("PreferencesButton")));
    ASSERT_TRUE(paneShows(QStringLiteral("NetworkButton"), QStringLiteral("ED_ProxyPassword")));
    ASSERT_TRUE(clickControl(QStringLiteral("ED_ProxyPassword")));
    ASSERT_TRUE(type(QStringLiteral("s3cret")));
    ASSERT_TRUE(clickClosing(QStringLiteral("Push_Ok")));
    ASSERT_TRUE(
        waitForFirst([&](const ScreenControl& c) { return c.text == notKept; }, QStringLiteral("the alert")));
    screenshot(QStringLiteral("password-not-kept"));
    const std::optional<ScreenControl> ok = waitForFirst(
        [](const ScreenControl& c) {
            return c.kind == QLatin1String("widget") && c.className == QLatin1String("QPushButton") &&
                   c.text == QLatin1String("OK") && c.window == GenericStrings::kCaution();
        },
        QStringLiteral("the alert's OK button"));
    ASSERT_TRUE(ok);
    ASSERT_TRUE(click(ok->centre()));
    ASSERT_TRUE(waitFor([&] { return !alertShown(); }, QStringLiteral("the alert closed")));

    // OK again stores the kept password again, and fails again, silently.
    ASSERT_TRUE(clickControl(QStringLiteral("PreferencesButton")));
    ASSERT_TRUE(clickClosing(QStringLiteral("Push_Ok")));
    ASSERT_TRUE(prefsClosed());

    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(type(start));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitFor(
        [&] {
            const std::optional<ScreenControl> status = control(QStringLiteral("ST_GeneralStatus"));
            return status && status->text.startsWith(QLatin1String("Web site download complete"));
        },
        QStringLiteral("the crawl's end")));
    EXPECT_FALSE(savedFiles().isEmpty());
    EXPECT_TRUE(proxy.log().contains(start)) << proxy.log().toStdString();
    EXPECT_FALSE(alertShown()) << "the second OK said it again";
    ASSERT_TRUE(clickControl(QStringLiteral("StaticText2")));
    ASSERT_TRUE(quit());
    EXPECT_EQ(settingsValues(QStringLiteral("ProxyPassword=")), QStringList{QString()});
}
