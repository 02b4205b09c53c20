// The application object's events: opening, reopen, activation, menu-bar selection, closing, documents
// handed in and the last-resort handling of failures.
#include "AppFixture.h"

#include "app/HarvelonApplication.h"
#include "core/MainLogs.h"
#include "common/Failures.h"
#include "common/LocalizedText.h"
#include "common/desktop/qvNotifierModule.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileOpenEvent>
#include <QTemporaryDir>
#include <QThread>

#include <stdexcept>
#include <thread>

namespace {

// Calls the application object's event handlers directly and compares the fields, alerts, quit
// codes and log lines they leave behind. The handlers work on one process-wide object, and the
// fixture's teardown resets only some of its fields, so a test that changes the log folder, the
// bookmark or the menu bar saves the old value and puts it back itself. The failure tests point
// the log folder at a temporary one, provoke the failure, read the lines and only then restore the
// folder.
class AppEventsTest : public AppFixture {
protected:
    // Builds the path from the log folder set at this moment and today's date, so it has to be
    // called before a test restores the folder. A log that cannot be opened gives an empty list,
    // and the line break after the last entry does not count as a line.
    QStringList errorLogLines() const {
        QFile f(QDir(App()->Folder_ErrorLogs).filePath(MainLogs::errorLogFileName(QDate::currentDate())));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
};

TEST_F(AppEventsTest, OpeningPreparesTheProcessAndCountsTheLaunch) {
    // A stored count of 14 is read back and this launch makes it 15.
    App()->Prefs_CreateFolders();
    App()->Prefs_Load();
    qvReview::LaunchCount = 14;
    App()->Prefs_Save();
    // Zeroing the count in memory shows where 15 comes from: had the event not read the stored 14,
    // it would count 0 + 1 = 1.
    qvReview::LaunchCount = 0;

    App()->Event_Opening();
    EXPECT_TRUE(App()->Startingup);
    EXPECT_EQ(qvReview::LaunchCount, 15);
    EXPECT_EQ(App()->Window_Count, 0);
    // Construction leaves this number at 0, so -1 is a value that the opening event sets.
    EXPECT_EQ(App()->Window_Number, -1);
    EXPECT_EQ(App()->icon_Img, 600);
    EXPECT_EQ(App()->icon_div, 640);
    EXPECT_EQ(App()->icon_zip, 680);
    EXPECT_FALSE(App()->Status_RTL);
    EXPECT_FALSE(App()->isSandBoxed);
    EXPECT_EQ(App()->Prefs_AppVersion, "3.4.8-US (18)");
    EXPECT_FALSE(App()->Prefs_AppIcon.isNull());
    EXPECT_FALSE(App()->Folder_ErrorLogs.isEmpty());
    EXPECT_TRUE(QDir(App()->Folder_ErrorLogs).exists());
    // Opening puts the names into these three items. The fixture sets their unfilled texts again
    // after each test, so that later tests find the menu as it was built.
    EXPECT_EQ(Menu::instance().item("AppleAboutMenu")->text(), "About Harvelon...");
    EXPECT_EQ(Menu::instance().item("HelpAppMenu")->text(), "Harvelon Help");
    EXPECT_EQ(Menu::instance().item("HelpHomePageMenu")->text(), "Quorvix Home Page");
    EXPECT_TRUE(alerts->alerts().isEmpty());
    EXPECT_TRUE(quitCodes.isEmpty());
}

TEST_F(AppEventsTest, AFailedRequirementAlertsQuitsWithAFailureCodeAndStillOpens) {
    App()->Prefs_CreateFolders();
    App()->Prefs_Load();
    // The launch becomes number 30, which is neither 15 nor a multiple of 25, so the review
    // prompt's schedule plays no part in this test.
    qvReview::LaunchCount = 29;
    App()->Prefs_Save();
    qvToolbox::setRequirementOverride(false);
    // A value that opening has to overwrite: finding -1 afterwards proves that the steps behind
    // the failed requirement ran.
    App()->Window_Number = 7;
    App()->Event_Opening();
    // The override holds for the whole process, so it is lifted before the first assertion that
    // could end the test early.
    qvToolbox::setRequirementOverride(std::nullopt);

    ASSERT_EQ(alerts->alerts().size(), 1);
    const qvToolbox::AlertRequest& a = alerts->alerts().first();
    EXPECT_EQ(a.icon, qvToolbox::kAlertIconStop);
    EXPECT_EQ(a.title, "Error");
    // A remaining placeholder would mean that the requirement's name never reached the message.
    EXPECT_FALSE(a.message.contains("%1")) << qPrintable(a.message);
    EXPECT_TRUE(a.message.contains(qvToolbox::System_RequirementName()));
    EXPECT_EQ(a.actionCaption, "OK");
    EXPECT_FALSE(a.showCancel);
    EXPECT_FALSE(a.showAlt);
    EXPECT_TRUE(a.beep);
    // The fixture records the quit request instead of ending the process, which is why the test
    // can go on and look at what opening did afterwards.
    ASSERT_EQ(quitCodes.size(), 1);
    EXPECT_NE(quitCodes.first(), 0);
    EXPECT_EQ(App()->Window_Number, -1) << "the later steps still run";
    EXPECT_EQ(qvReview::LaunchCount, 30) << "the settings were still loaded and the launch counted";
}

TEST_F(AppEventsTest, RightToLeftFollowsTheLanguageCode) {
    // Letter case does not matter, as AR and ar both give right-to-left. An empty code counts as
    // left-to-right.
    const struct {
        const char* code;
        bool rtl;
    } cases[] = {{"AR", true}, {"he", true}, {"ar", true}, {"US", false}, {"JP", false}, {"", false}};
    for (const auto& c : cases) {
        // A made-up language that holds nothing but the code, installed anew for each case, so the
        // result depends on no real translation.
        LocalizedText::installTranslation("xx", {{"Version.kLanguageCode", QString::fromLatin1(c.code)}});
        LocalizedText::setCurrentLanguage("xx");
        App()->Event_Opening();
        EXPECT_EQ(App()->Status_RTL, c.rtl) << c.code;
    }
    // The current language is reset first, so that it never names a translation that has been
    // removed.
    LocalizedText::resetCurrentLanguage();
    LocalizedText::removeTranslation("xx");
}

TEST_F(AppEventsTest, AReopenRequestOpensAWindowOnlyWhenNoneIsOpenAfterStartUp) {
    // Class and ID must both match, in either letter case, and a window count of -1 is treated
    // like 0: no window is open.
    const struct {
        const char* eventClass;
        const char* eventID;
        bool startingUp;
        qint64 windows;
        bool opens;
    } cases[] = {
        {"aevt", "rapp", false, 0, true},  {"AEVT", "RAPP", false, -1, true},
        {"aevt", "rapp", false, 1, false}, {"aevt", "rapp", true, 0, false},
        {"aevt", "oapp", false, 0, false}, {"misc", "rapp", false, 0, false},
    };
    for (const auto& c : cases) {
        App()->Startingup = c.startingUp;
        App()->MainWindowCount = c.windows;
        // Cleared in every round, because a window opened by an earlier case would otherwise look
        // like one opened by this case.
        App()->HarvelonDlg = nullptr;
        // The answer is false even when the request opens a window, so only the window pointer
        // tells the cases apart.
        EXPECT_FALSE(App()->Event_AppleEventReceived(c.eventClass, c.eventID));
        EXPECT_EQ(App()->HarvelonDlg != nullptr, c.opens) << c.eventClass << " " << c.eventID;
    }
}

TEST_F(AppEventsTest, ActivationFollowsTheStateAndWithdrawsAttentionRequests) {
    // Gives activation something to withdraw; without it the empty list below would prove nothing.
    qvNotifierModule::NewNotifier("done", true, true, false, 0);
    App()->Event_Deactivated();
    EXPECT_FALSE(App()->Activated);
    App()->Event_Activated();
    EXPECT_TRUE(App()->Activated);
    EXPECT_TRUE(qvNotifierModule::Notifier().empty());

    // The platform's state changes reach the events.
    HarvelonApplication::connectEvents(qApp);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(App()->Activated);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(App()->Activated);
    QFileOpenEvent open(QStringLiteral("/tmp/site.hvlk"));
    QCoreApplication::sendEvent(qApp, &open); // a document handed in is ignored
    EXPECT_EQ(App()->HarvelonDlg, nullptr);
}

// Records the folders whose access is stopped. Resolving hands the bookmark's data back unchanged,
// so a recorded entry shows exactly which text was passed on.
class FakeBookmarks : public qvToolbox::BookmarkService {
public:
    Created create(const QString&, quint32) override { return {}; }
    Resolved resolve(const QString& data, quint32) override { return {data, false, false}; }
    bool startAccess(const QString&) override { return true; }
    void stopAccess(const QString& folder) override { stopped << folder; }
    QStringList stopped;
};

TEST_F(AppEventsTest, QuittingStopsFolderAccessOnlyForAStoredBookmark) {
    FakeBookmarks bookmarks;
    qvToolbox::setBookmarkService(&bookmarks);
    const QString saved = App()->Prefs_Download_Bookmark;
    // Blank text counts as no bookmark, yet stored data is not trimmed: the third value arrives
    // with both its spaces.
    for (const char* data : {"", "  \t", " data "}) {
        App()->Prefs_Download_Bookmark = data;
        App()->Event_Closing();
    }
    // The service is a local object known to the toolbox by its address, so it is taken out before
    // it goes out of scope.
    qvToolbox::setBookmarkService(nullptr);
    App()->Prefs_Download_Bookmark = saved;
    EXPECT_EQ(bookmarks.stopped, QStringList({" data "}));
}

TEST_F(AppEventsTest, UnhandledFailuresLeaveOneLineAndAreHandled) {
    QTemporaryDir logs;
    const QString saved = App()->Folder_ErrorLogs;
    App()->Folder_ErrorLogs = logs.path();

    // A nil object failure is logged under its own name, while a standard exception and a null
    // pointer both end up as Unknown Exception.
    NilObjectException nil;
    std::runtime_error other("boom");
    EXPECT_TRUE(App()->Event_UnhandledException(&nil));
    EXPECT_TRUE(App()->Event_UnhandledException(&other));
    EXPECT_TRUE(App()->Event_UnhandledException(nullptr));
    // What the event loop does with an exception that leaves an event handler.
    EXPECT_FALSE(HarvelonApplication::deliverGuarded([]() -> bool { throw OutOfBoundsException(); }));
    // A handler that does not throw has its own answer passed through and adds no line, so five
    // calls leave four lines.
    EXPECT_TRUE(HarvelonApplication::deliverGuarded([] { return true; }));

    const QStringList lines = errorLogLines();
    App()->Folder_ErrorLogs = saved;
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith("[Main] UnhandledException (event) - Nil Object Exception"));
    EXPECT_TRUE(lines[1].endsWith("[Main] UnhandledException (event) - Unknown Exception"));
    EXPECT_TRUE(lines[2].endsWith("[Main] UnhandledException (event) - Unknown Exception"));
    EXPECT_TRUE(lines[3].endsWith("[Main] UnhandledException (event) - Out of Bounds Exception"));
}

TEST_F(AppEventsTest, AFailureOnAnotherThreadIsReportedOnTheWindowThread) {
    QTemporaryDir logs;
    const QString saved = App()->Folder_ErrorLogs;
    App()->Folder_ErrorLogs = logs.path();
    // The report may end in a message box, which only the window thread may open; the log's clock
    // tells where the report ran.
    QList<QThread*> reportedOn;
    // The clock refers to a local list, so it has to be removed before the test returns.
    MainLogs::setClock([&] {
        reportedOn << QThread::currentThread();
        return QDateTime::currentDateTime();
    });

    std::thread worker(
        [] { HarvelonApplication::deliverGuarded([]() -> bool { throw NilObjectException(); }); });
    // Once the worker has ended, a report made on its thread would already be in the list. An
    // empty list means that the report is still waiting for the window thread's event loop, which
    // the next step runs.
    worker.join();
    EXPECT_TRUE(reportedOn.isEmpty()) << "reported on the worker thread";
    QCoreApplication::processEvents();

    MainLogs::setClock({});
    const QStringList lines = errorLogLines();
    App()->Folder_ErrorLogs = saved;
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith("[Main] UnhandledException (event) - Nil Object Exception"));
    // One entry: the clock was asked once, on the application object's thread.
    EXPECT_EQ(reportedOn, QList<QThread*>{QCoreApplication::instance()->thread()});
}

TEST_F(AppEventsTest, AFailureInsideAnEventIsLoggedWithItsTagAndEndsTheEvent) {
    QTemporaryDir logs;
    const QString saved = App()->Folder_ErrorLogs;
    App()->Folder_ErrorLogs = logs.path();
    Menu* bar = App()->MenuBar;
    App()->MenuBar = nullptr; // the items cannot be found
    App()->Event_MenuBarSelected();
    // Put back at once, before an assertion can leave the test with the menu bar missing for those
    // that follow.
    App()->MenuBar = bar;
    const QStringList lines = errorLogLines();
    App()->Folder_ErrorLogs = saved;
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith("[Main] EnableMenuItems (event) - Nil Object Exception"));
}

} // namespace
