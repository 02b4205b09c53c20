// Launching Harvelon again while it runs on the same settings: the running one comes forward (its window,
// or a new one when none is open), the second process ends at once, and nothing the first one stored
// is undone. A running one that does not answer is said to be busy, and is handed over to once it
// answers again.
#include "RealInputSession.h"

#include <QProcess>

namespace {

class SecondLaunchRealInput : public RealInputSession {
protected:
    std::vector<ScreenControl> mainWindows() {
        std::vector<ScreenControl> out;
        for (const ScreenControl& w : windows())
            if (w.className == QLatin1String("Dlg_Harvelon")) out.push_back(w);
        return out;
    }
    bool mainWindowActive(const QString& title) {
        for (const ScreenControl& w : mainWindows())
            if (w.text == title && w.checked == true) return true;
        return false;
    }
};

TEST_F(SecondLaunchRealInput, BringsTheRunningOneForwardAndKeepsItsSettings) {
    ASSERT_TRUE(launch());

    // Preferences > General: depth Infinite, stored with OK.
    ASSERT_TRUE(clickControl(QStringLiteral("PreferencesButton")));
    ASSERT_TRUE(clickControl(QStringLiteral("GeneralButton"), 1, QStringLiteral("Preferences")));
    const std::optional<ScreenControl> infinite = waitForControl(QStringLiteral("CK_DephLevel"));
    ASSERT_TRUE(infinite);
    ASSERT_TRUE(click(QPoint(infinite->rect.left() + 8, infinite->centre().y())));
    ASSERT_TRUE(waitForControl(QStringLiteral("CK_DephLevel"),
                               [](const ScreenControl& c) { return c.checked == true; }));
    const std::optional<ScreenControl> ok = waitForControl(QStringLiteral("Push_Ok"));
    ASSERT_TRUE(ok);
    ASSERT_TRUE(click(ok->centre()));
    ASSERT_TRUE(waitFor([&] { return !control(QStringLiteral("Dlg_Prefs")); },
                        QStringLiteral("the preferences closed")));
    ASSERT_EQ(settingsValues(QStringLiteral("Deph_Level=")), QStringList{QStringLiteral("500")});
    // With the preferences gone and no window manager, no window has the keyboard now.
    ASSERT_FALSE(mainWindowActive(QStringLiteral("untitled")));

    // Launched again: the second process ends at once and the running window comes to the front.
    EXPECT_EQ(launchAgain(), std::optional<int>(0));
    ASSERT_TRUE(running());
    EXPECT_TRUE(waitFor([&] { return mainWindowActive(QStringLiteral("untitled")); },
                        QStringLiteral("the running window brought forward")));
    EXPECT_EQ(mainWindows().size(), 1u);
    EXPECT_EQ(settingsValues(QStringLiteral("Deph_Level=")), QStringList{QStringLiteral("500")});

    // With only the lists window left, a launch opens a new main window in the running process.
    ASSERT_TRUE(clickControl(QStringLiteral("ListsButton")));
    ASSERT_TRUE(waitForControl(QStringLiteral("LB_Addresses"), {}, 60000, QStringLiteral("Lists")));
    ASSERT_TRUE(moveWindow(QStringLiteral("Lists"), {700, 500}));
    ASSERT_TRUE(clickControl(QStringLiteral("StaticText2"), 1, QStringLiteral("untitled")));
    ASSERT_TRUE(key(QStringLiteral("ctrl+w")));
    ASSERT_TRUE(waitFor([&] { return mainWindows().empty(); }, QStringLiteral("the main window closed")));
    ASSERT_TRUE(running());
    EXPECT_EQ(launchAgain(), std::optional<int>(0));
    ASSERT_TRUE(waitFor([&] { return mainWindowActive(QStringLiteral("untitled 1")); },
                        QStringLiteral("a new main window in front")));
    screenshot(QStringLiteral("reopened"));

    ASSERT_TRUE(quit());
    EXPECT_EQ(settingsValues(QStringLiteral("Deph_Level=")), QStringList{QStringLiteral("500")});
}

// The running process is held (stopped, as a debugger or a machine under load holds it): a second launch
// says so in an alert, which the user closes with OK, and ends without running beside it or taking its
// place. Once the first one goes on, a launch is handed over to it as usual.
TEST_F(SecondLaunchRealInput, ABusyRunningOneIsNamedAndKeptNotReplaced) {
    ASSERT_TRUE(launch());
    holdApplication(true);
    const std::unique_ptr<QProcess> again = startAgain();
    ASSERT_TRUE(again);
    // The held process answers no probe: what the screen shows now is the second one's.
    const QString busy = QStringLiteral("Harvelon is already running, but it does not answer.");
    const std::optional<ScreenControl> said =
        waitForFirst([&](const ScreenControl& c) { return c.text == busy; }, QStringLiteral("the busy alert"));
    ASSERT_TRUE(said);
    screenshot(QStringLiteral("busy"));
    const std::optional<ScreenControl> ok = waitForFirst(
        [&](const ScreenControl& c) {
            return c.kind == QLatin1String("widget") && c.className == QLatin1String("QPushButton") &&
                   c.text == QLatin1String("OK") && c.window == said->window;
        },
        QStringLiteral("the alert's OK button"));
    ASSERT_TRUE(ok);
    ASSERT_TRUE(click(ok->centre()));
    EXPECT_EQ(waitForEnd(*again), std::optional<int>(1));

    holdApplication(false);
    ASSERT_TRUE(running());
    // Its socket was kept: the next launch is handed over and ends at once.
    EXPECT_EQ(launchAgain(), std::optional<int>(0));
    EXPECT_EQ(mainWindows().size(), 1u);
    ASSERT_TRUE(clickControl(QStringLiteral("StaticText2")));
    ASSERT_TRUE(quit());
}

} // namespace
