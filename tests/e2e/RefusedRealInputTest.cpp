// What the program cannot do is said where the user looks: a start address of a scheme other than the
// web's, typed into the box, is refused in the window's status line; a user guide that no program on the
// system opens is named in an alert that the user closes with its OK button.
#include "RealInputSession.h"

#include <QUrl>

namespace {

class RefusedRealInput : public RealInputSession {
protected:
    // Waits for an alert that shows text, closes it with a real click on its OK button, and waits until it
    // has gone.
    bool closeAlertSaying(const QString& text, const QString& shot) {
        const std::optional<ScreenControl> said =
            waitForFirst([&](const ScreenControl& c) { return c.text.startsWith(text); }, text);
        if (!said) return false;
        screenshot(shot);
        const std::optional<ScreenControl> ok = waitForFirst(
            [&](const ScreenControl& c) {
                return c.kind == QLatin1String("widget") && c.className == QLatin1String("QPushButton") &&
                       c.text == QLatin1String("OK") && c.window == said->window;
            },
            QStringLiteral("the OK button of the alert"));
        if (!ok || !click(ok->centre())) return false;
        return waitFor(
            [&] {
                for (const ScreenControl& c : controls())
                    if (c.text.startsWith(text)) return false;
                return true;
            },
            QStringLiteral("the alert closed"));
    }
};

TEST_F(RefusedRealInput, AnotherSchemeTypedIntoTheBoxIsRefusedAndNothingIsFetched) {
    ASSERT_TRUE(launch());
    for (const QString& address : {QStringLiteral("ftp://files.example.test/pub/"),
                                  QStringLiteral("mailto:someone@example.test")}) {
        SCOPED_TRACE(address.toStdString());
        ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
        ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(type(address));
        ASSERT_TRUE(waitFor([&] { return windowTitle() == address; }, QStringLiteral("the title to follow the box")));
        ASSERT_TRUE(key(QStringLiteral("Return")));
        ASSERT_TRUE(waitForControl(QStringLiteral("ST_GeneralStatus"), [](const ScreenControl& c) {
            return c.text == QLatin1String("Your URL address is not valid!");
        }));
        screenshot(QStringLiteral("refused"));
        // No crawl began: the window is ready for another address, its queue is empty, nothing was saved.
        ASSERT_TRUE(waitForControl(QStringLiteral("DumpButton"), [](const ScreenControl& c) { return c.enabled; }));
        EXPECT_FALSE(control(QStringLiteral("StopButton"))->enabled);
        EXPECT_TRUE(savedFiles().isEmpty()) << savedFiles().join(u' ').toStdString();
    }
    ASSERT_TRUE(quit());
}

TEST_F(RefusedRealInput, AGuideNoProgramOpensIsNamedInAnAlert) {
    ASSERT_TRUE(launch());
    makeOpenerFail();
    ASSERT_TRUE(chooseMenuItem(QStringLiteral("HelpMenu"), QStringLiteral("HelpAppMenu")));
    ASSERT_TRUE(waitFor([&] { return !opened().isEmpty(); }, QStringLiteral("the guide handed to the opener")));
    const QString guide = QUrl(opened().first()).toLocalFile();
    ASSERT_FALSE(guide.isEmpty());
    // The alert says so and tells where the guide is.
    ASSERT_TRUE(waitForFirst([&](const ScreenControl& c) { return c.text.contains(guide); },
                             QStringLiteral("the guide's place in the alert")));
    ASSERT_TRUE(closeAlertSaying(QStringLiteral("The user guide could not be opened."), QStringLiteral("no-opener")));
    // The keyboard follows the pointer: back into the main window for the quit chord.
    ASSERT_TRUE(clickControl(QStringLiteral("StaticText2")));
    ASSERT_TRUE(quit());
}

} // namespace
