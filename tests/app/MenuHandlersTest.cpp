// The application's menu handlers, the document file types, the review prompt's schedule and the
// update checker's reading of the server's reply.
#include "AppFixture.h"

#include "app/gFileTypes.h"
#include "ui/info/Dlg_About.h"
#include "ui/info/Dlg_Support_Chat.h"
#include "ui/info/Dlg_VersionHistory.h"
#include "ui/info/MakerServer.h"
#include "ui/info/cVersionChecker.h"

#include <QApplication>
#include <QLabel>

namespace {

// Invokes menu items by name, as the menu bar would, and judges them by their answer, the windows
// that open and the calls the fixture records. The version checks call the comparison and the
// reply handlers directly, so no server is asked. Windows and checkers are deleted through Qt's
// deferred deletion, so a test that depends on their being gone first delivers those events.
class MenuHandlersTest : public AppFixture {
protected:
    // Looks at the real type of each top-level widget and counts only visible ones, so a window
    // that is closed but not yet deleted is left out.
    template <typename T> int openWindowsOf() const {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<T*>(w) && w->isVisible()) ++n;
        return n;
    }
};

TEST_F(MenuHandlersTest, HandlersWorkWithoutAMainWindowAndAnswerAsGiven) {
    Menu& bar = Menu::instance();
    EXPECT_FALSE(bar.Invoke("AppleAboutMenu", nullptr));
    // The second choice finds the window of the first and opens no other, unlike the news window
    // below, where two choices give two windows.
    EXPECT_FALSE(bar.Invoke("AppleAboutMenu", nullptr));
    EXPECT_EQ(openWindowsOf<Dlg_About>(), 1) << "one About window";

    EXPECT_TRUE(bar.Invoke("HelpWhatsNewMenu", nullptr));
    EXPECT_TRUE(bar.Invoke("HelpWhatsNewMenu", nullptr));
    EXPECT_EQ(openWindowsOf<Dlg_VersionHistory>(), 2) << "every choice opens one more news window";

    EXPECT_FALSE(bar.Invoke("HelpSupportMenu", nullptr));
    EXPECT_FALSE(bar.Invoke("HelpSupportMenu", nullptr));
    EXPECT_EQ(openWindowsOf<Dlg_Support_Chat>(), 1);
    EXPECT_EQ(Dlg_Support_Chat::existing()->windowTitle(), "Help");

    EXPECT_FALSE(bar.Invoke("AppleCheckForUpdatesMenu", nullptr));
    EXPECT_FALSE(bar.Invoke("AppleCheckForUpdatesMenu", nullptr));
    // Both choices start a check, each marked as manual, so the first does not hold back the
    // second.
    EXPECT_EQ(checks, QList<UpdateCheckCall>({{"5", "Harvelon", true}, {"5", "Harvelon", true}}));

    EXPECT_FALSE(bar.Invoke("HelpHomePageMenu", nullptr));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().scheme(), "https");

    // No guide lies beside the test program: nothing opens, and choosing it is still handled.
    EXPECT_TRUE(bar.Invoke("HelpAppMenu", nullptr));
    // Still the one address from the home page item.
    EXPECT_EQ(opened.size(), 1);
    EXPECT_FALSE(App()->_FileOpen_Action());
    EXPECT_FALSE(App()->_WindowMenuUntitled_Action());
}

TEST_F(MenuHandlersTest, AboutClosesWithFileClose) {
    Menu::instance().Invoke("AppleAboutMenu", nullptr);
    Dlg_About* about = Dlg_About::existing();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->StaticText7()->text(), "Harvelon");
    EXPECT_TRUE(Menu::instance().Invoke("FileClose", about));
    // Closing only schedules the deletion. Until it is delivered, the window could still be found
    // as the existing one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Dlg_About::existing(), nullptr);
}

TEST(FileTypes, TheTwoTypes) {
    EXPECT_EQ(gFileTypes::All(), "Document;special/any");
    gFileTypes::_Initialize();
    // Initializing again must not add the types a second time: the list still has two entries.
    gFileTypes::_Initialize();
    ASSERT_EQ(gFileTypes::allFileTypes().size(), 2);
    const gFileTypes::FileType* doc = gFileTypes::Document();
    const gFileTypes::FileType* any = gFileTypes::Any();
    ASSERT_TRUE(doc && any);
    EXPECT_EQ(&gFileTypes::allFileTypes().at(0), doc);
    EXPECT_EQ(doc->extensions, QStringList({".hvlk"}));
    EXPECT_EQ(doc->macType, "Hvlk");
    EXPECT_EQ(doc->macCreator, "HVLK");
    EXPECT_FALSE(doc->imported);
    EXPECT_EQ(doc->identifier, "#kAppBundle-Document");
    EXPECT_EQ(any->name, "special/any");
    EXPECT_EQ(any->extensions, QStringList({".*"}));
    EXPECT_EQ(any->macType, "????");
    EXPECT_TRUE(any->imported);
}

TEST(ReviewPrompt, AsksOnThe15thAndEveryMultipleOf25UntilReviewed) {
    // Zero and negative multiples of 25 pass as well, as -25 leaves no remainder.
    for (qint64 n : {15, 25, 50, 75, 100, 0, -25})
        EXPECT_TRUE(qvReview::IsReviewLaunch(n, false)) << n;
    for (qint64 n : {14, 16, 24, 40, 65, 1})
        EXPECT_FALSE(qvReview::IsReviewLaunch(n, false)) << n;
    // Once reviewed, launches 15 and 50, which would otherwise ask, no longer do.
    for (qint64 n : {15, 50})
        EXPECT_FALSE(qvReview::IsReviewLaunch(n, true)) << n;
}

TEST(VersionReply, NewerFailedAndAddresses) {
    // Parts are compared as numbers, from the left: 3.10.0 is newer than 3.4.8 because 10 is
    // greater than 4, although as text it would sort before it.
    for (const char* reply : {"3.4.9", "3.5", "4.0.0", "3.10.0"})
        EXPECT_TRUE(cVersionChecker::isNewer(reply, 3, 4, 8)) << reply;
    for (const char* reply : {"3.4.8", "3.4", "3.3.99", "2.9.9", "3.4.8.1", "0.9.9", "letters"})
        EXPECT_FALSE(cVersionChecker::isNewer(reply, 3, 4, 8)) << reply;
    EXPECT_FALSE(cVersionChecker::isNewer("9.9.9", 0, 4, 8)) << "a running major 0 is always up to date";

    EXPECT_TRUE(cVersionChecker::isFailedReply(200, "error"));
    // A reply of nothing but white space has failed despite status 200, and status 404 fails even
    // with a proper version in the body.
    EXPECT_TRUE(cVersionChecker::isFailedReply(200, " \r\n "));
    EXPECT_TRUE(cVersionChecker::isFailedReply(404, "3.5.0"));
    EXPECT_FALSE(cVersionChecker::isFailedReply(200, "3.5.0"));

    EXPECT_TRUE(cVersionChecker::isValidURL("HTTPS://x"));
    EXPECT_FALSE(cVersionChecker::isValidURL(""));

    // The scheme becomes https and the closing slash is not doubled in the query; a bare host
    // name, as below, gets https put in front.
    MakerServer::setAddress("http://updates.example.org/");
    EXPECT_EQ(MakerServer::versionQuery("5").toString(),
              "https://updates.example.org/pads/getversion.php?sku=5&os=mac");
    MakerServer::setAddress("updates.example.org");
    EXPECT_EQ(MakerServer::secureAddress(), "https://updates.example.org");
    MakerServer::setAddress({});
}

TEST_F(MenuHandlersTest, AManualCheckReportsEveryOutcome) {
    struct Case {
        qint64 status;
        const char* body;
        bool manual;
        int alertsShown;
        qint64 icon;
    };
    // A manual check reports that the program is up to date or that the check failed, while an
    // automatic one stays silent in both cases. A newer version is announced either way. The icon
    // is compared only where an alert is expected.
    const Case cases[] = {
        {200, "3.4.8", true, 1, qvToolbox::kAlertIconNote},    {200, "3.4.8", false, 0, 0},
        {200, "ERROR", true, 1, qvToolbox::kAlertIconStop},    {500, "", false, 0, 0},
        {200, "3.5", false, 1, qvToolbox::kAlertIconQuestion},
    };
    for (const Case& c : cases) {
        // Starts an empty list of alerts, so each count belongs to one case.
        answerAlerts(qvToolbox::kAlertChoiceCancel);
        auto* checker = new cVersionChecker;
        checker->mManual = c.manual;
        checker->mAppName = "Harvelon";
        checker->Event_ContentReceived("https://x", c.status, c.body);
        ASSERT_EQ(alerts->alerts().size(), c.alertsShown) << c.body;
        if (c.alertsShown) {
            EXPECT_EQ(alerts->alerts().first().icon, c.icon) << c.body;
        }
    }
    answerAlerts(qvToolbox::kAlertChoiceCancel);
    auto* offline = new cVersionChecker;
    offline->mManual = true;
    offline->Event_Error(3);
    ASSERT_EQ(alerts->alerts().size(), 1);
    EXPECT_EQ(alerts->alerts().first().explanation, "Error #3");
    // The test does not delete the checkers itself; deletions still pending are carried out here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
