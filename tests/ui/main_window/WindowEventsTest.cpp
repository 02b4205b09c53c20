// Opening, closing, dropped text and the folding of the queue part.
#include "WindowFixture.h"

#include "app/Menu.h"
#include "common/Texts.h"
#include "common/desktop/qvNotifierModule.h"
#include "ui/main_window/QueueView.h"

#include <QComboBox>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QToolButton>

namespace {
// Stops at the first control of the group that differs, so a half-folded group fails for true as
// well as for false. isVisibleTo(w) tells whether a control would show if w were shown, which
// makes the check work on a window that is still hidden.
bool groupVisible(Dlg_Harvelon* w, bool visible) {
    for (QWidget* c : w->DisclosureGroup())
        if (c->isVisibleTo(w) != visible) return false;
    return true;
}
// What the window's height holds besides the content area. Tests add it to a wanted content
// height, because resize() counts the whole window.
int chrome(Dlg_Harvelon* w) {
    return w->height() - w->ContentHeight();
}
} // namespace

TEST_F(WindowTest, OpeningCountsTheWindowAndTakesTheDumpType) {
    Main* app = App();
    // The counters belong to the shared application object, so the test compares with their values
    // before opening instead of with fixed numbers.
    const qint64 mainCount = app->MainWindowCount, count = app->Window_Count;
    // Must be set before open(), since the new window is expected to have picked the value up by
    // the time it is returned.
    app->Prefs_ExtractLinks = 1;
    Dlg_Harvelon* w = open();
    EXPECT_EQ(app->MainWindowCount, mainCount + 1);
    EXPECT_EQ(app->Window_Count, count + 1);
    EXPECT_EQ(w->Prefs_ExtractLinks(), 1);
    EXPECT_EQ(w->StaticText10()->text(), Multilingua::kWebSite());
    EXPECT_EQ(w->ST_GeneralStatus()->text(), kHelp::kHelp_Disclosure());
    EXPECT_FALSE(w->Push_Start()->isVisibleTo(w));
    EXPECT_EQ(w->Push_Start()->text(), Multilingua::kDump());
    EXPECT_FALSE(w->Prefs_Auth());
    // Born folded; the settling step leaves it folded.
    EXPECT_EQ(w->ContentHeight(), 114);
    EXPECT_FALSE(w->DisclosureTriangle1()->isChecked());
}

TEST_F(WindowTest, ClosingHandsBackBoundsAndDumpTypeAndSaves) {
    Main* app = App();
    const qint64 mainCount = app->MainWindowCount, count = app->Window_Count;
    Dlg_Harvelon* first = open();
    Dlg_Harvelon* second = open();
    // The pointer names the second window while the first one closes, so the null check below
    // shows that it is cleared in any case.
    app->HarvelonDlg = second;
    first->move(120, 80);
    first->Crawl()->SetDumpType(1);
    // exists() asks the file system anew at each call, so one QFile serves both before and after
    // the close.
    const QFile settings(dir.path() + QStringLiteral("/Preferences"));
    ASSERT_FALSE(settings.exists());

    const QSize size = first->size();
    // Counters, bounds and file are checked before settle(), so close() has to do that work
    // itself. Only the deletion of the window waits for the event loop.
    first->close();
    EXPECT_EQ(app->MainWindowCount, mainCount + 1);
    EXPECT_EQ(app->Window_Count, count + 1);
    EXPECT_EQ(app->HarvelonDlg, nullptr); // whichever window closes
    EXPECT_EQ(app->Prefs_Window_Left, 120);
    EXPECT_EQ(app->Prefs_Window_Top, 80);
    EXPECT_EQ(app->Prefs_Window_Width, size.width());
    EXPECT_EQ(app->Prefs_Window_Height, size.height());
    EXPECT_EQ(app->Prefs_ExtractLinks, 1);
    EXPECT_TRUE(settings.exists());
    settle();
    EXPECT_TRUE(windows.first().isNull()); // a closed window goes away
}

TEST_F(WindowTest, StoredSettingsReachEveryIdleWindowWithoutActivation) {
    Dlg_Harvelon* first = open();
    Dlg_Harvelon* second = open();
    Main* app = App();
    // This preference is not among the fields the fixture saves, so the test puts it back itself
    // at the end.
    const qint64 timeOut = app->Prefs_TimeOut;
    app->Prefs_TimeOut = 42;
    app->Prefs_Save();
    // Neither window was activated since the change; Prefs_Save() alone has to carry the 42 into
    // both idle crawls.
    EXPECT_EQ(first->Crawl()->settings().Prefs_TimeOut, 42);
    EXPECT_EQ(second->Crawl()->settings().Prefs_TimeOut, 42);
    app->Prefs_TimeOut = timeOut;
}

TEST_F(WindowTest, ClosingWhileCrawlingEndsTheCrawlFirst) {
    Dlg_Harvelon* w = open();
    w->Event_Activated();
    w->CB_URL()->setEditText(QStringLiteral("http://127.0.0.1:1/"));
    w->Dump_Start();
    // A crawl that had already ended would let the Idle check below pass without close() having
    // done anything.
    ASSERT_EQ(w->Crawl()->State(), CrawlState::Running);
    // The controller has to outlive close() until the deferred deletion. The QPointer turns a
    // deletion that comes too early into a failed ASSERT instead of a read of freed memory.
    QPointer<CrawlController> crawl(w->Crawl());
    w->close();
    ASSERT_FALSE(crawl.isNull());
    EXPECT_EQ(crawl->State(), CrawlState::Idle);
    EXPECT_FALSE(crawl->ActivityHeld());
    settle();
}

TEST_F(WindowTest, PlacedWindowOpensUnfoldedAndFoldsBackToItsHeight) {
    Dlg_Harvelon* w = open();
    w->show();
    settle();
    w->resize(640, 600 + chrome(w)); // as the user or the application sizes it
    settle();
    ASSERT_EQ(w->ContentHeight(), 600);
    EXPECT_EQ(w->FullHeight, 600);
    EXPECT_TRUE(w->DisclosureTriangle1()->isChecked());
    EXPECT_TRUE(groupVisible(w, true));

    // FullHeight remembers the unfolded height: it stays 600 while the content shrinks to 114, and
    // the second click brings the 600 back.
    w->DisclosureTriangle1()->click();
    EXPECT_EQ(w->ContentHeight(), 114);
    EXPECT_EQ(w->FullHeight, 600);
    EXPECT_TRUE(groupVisible(w, false));

    w->DisclosureTriangle1()->click();
    EXPECT_EQ(w->ContentHeight(), 600);
    EXPECT_TRUE(groupVisible(w, true));
}

TEST_F(WindowTest, ANewWindowPlacedTooLowIsStillFirstShownUnfolded) {
    Dlg_Harvelon* w = open();
    w->show();
    settle();
    // Nobody sized this window, so it would open at its folded 114. Showing it has to raise the
    // content to at least 437, the value the layout tests expect from MinimumHeight().
    EXPECT_GE(w->ContentHeight(), 437);
    EXPECT_TRUE(w->DisclosureTriangle1()->isChecked());
    EXPECT_TRUE(groupVisible(w, true));
}

TEST_F(WindowTest, TheQueueCountsAsShownFromTheListsTopDown) {
    Dlg_Harvelon* w = open();
    // 115 and 114 lie on either side of the limit. One point above the folded height already
    // counts as unfolded and is stored in FullHeight; 114 counts as folded and leaves the stored
    // 115 alone.
    w->SetContentHeight(115);
    EXPECT_TRUE(w->DisclosureTriangle1()->isChecked());
    EXPECT_EQ(w->FullHeight, 115);
    EXPECT_TRUE(groupVisible(w, true));
    w->SetContentHeight(114);
    EXPECT_FALSE(w->DisclosureTriangle1()->isChecked());
    EXPECT_EQ(w->FullHeight, 115);
    EXPECT_TRUE(groupVisible(w, false));
}

TEST_F(WindowTest, DroppedTextKeepsItsFirstLine) {
    Dlg_Harvelon* w = open();
    struct Case {
        QString dropped, box;
    };
    // The text is cut at the line feed, while carriage returns are dropped without cutting:
    // "a\rb\rc" becomes "abc", and "\r\n" leaves no trace at the end of the first line.
    for (const Case& c : {Case{"http://a.example/\nhttp://b.example/", "http://a.example/"},
                          Case{"http://one.example/", "http://one.example/"},
                          Case{"http://x.example/\r\nsecond", "http://x.example/"}, Case{"a\rb\rc", "abc"}}) {
        // With "old" in the box, a drop that does nothing fails, and so does one that adds to the
        // text instead of replacing it.
        w->CB_URL()->setEditText(QStringLiteral("old"));
        QMimeData text;
        text.setText(c.dropped);
        w->Event_DropObject(&text);
        EXPECT_EQ(w->CB_URL()->currentText(), c.box) << c.dropped.toStdString();
        // The qualified call reads Qt's own title, whatever the window class declares under the
        // same name.
        EXPECT_EQ(w->QMainWindow::windowTitle(), c.box);
        w->CB_URL()->setEditText(QStringLiteral("old"));
        w->CB_URL_DropObject(&text);
        EXPECT_EQ(w->CB_URL()->currentText(), c.box) << c.dropped.toStdString();
    }
    w->CB_URL()->setEditText(QStringLiteral("old"));
    QMimeData files;
    // QMimeData answers hasText() for a list of URLs too, so a handler that asked only that would
    // put the file's address into the box.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x.png"))});
    files.setData(QStringLiteral("image/png"), QByteArray("\x89PNG"));
    w->Event_DropObject(&files);
    w->CB_URL_DropObject(&files);
    EXPECT_EQ(w->CB_URL()->currentText(), QStringLiteral("old"));
}

TEST_F(WindowTest, AnActiveWindowClosedWithTheFocusInItsAddressBoxGoesQuietly) {
    Dlg_Harvelon* w = open();
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w)) GTEST_SKIP() << "the platform gives no window the focus";
    w->CB_URL()->setFocus();
    QTest::qWait(1);
    ASSERT_EQ(w->FocusedControl.data(), w->CB_URL());
    QPointer<Dlg_Harvelon> gone(w);
    // The address box loses the focus while the window is being torn down, so focus handling can
    // run in the middle of the destruction.
    delete w;
    EXPECT_TRUE(gone.isNull());
    // The menus still answer for whatever window is in front now.
    Menu::instance().RefreshEnabling();
}

namespace {
// Keeps a copy of each installed record and counts removals, so requests can still be examined
// after they were taken back.
class RecordingAttention : public AttentionService {
public:
    int install(NotificationRecord& record) override {
        installed.append(record);
        return 0;
    }
    void remove(NotificationRecord&) override { ++removed; }
    // Gives a handle for id 128 alone, so an nmIcon of 0x80 proves which icon was asked for.
    quintptr smallIcon(qint16 id) override { return id == 128 ? 0x80 : 0; }
    QList<NotificationRecord> installed;
    int removed = 0;
};
} // namespace

TEST_F(WindowTest, AnEndInTheBackgroundFlagsAndSoundsUntilTheApplicationIsActivated) {
    qvNotifierModule::KillNotifiers(); // requests of earlier tests go to the service that took them
    RecordingAttention system;
    qvNotifierModule::setAttentionService(&system);
    Main* app = App();
    const bool wasActive = app->Activated;
    app->Activated = false;
    Dlg_Harvelon* w = open();
    // A start that ends at once (nothing to crawl) is a crawl's end like any other.
    w->CB_URL()->setEditText(QString());
    w->Dump_Start();
    // first() needs a list that is not empty, hence the ASSERT.
    ASSERT_EQ(system.installed.size(), 1);
    EXPECT_EQ(system.installed.first().nmMark, 1);
    EXPECT_EQ(system.installed.first().nmSound, cNotificationRec::kSystemAlertSound);
    EXPECT_EQ(system.installed.first().nmIcon, 0x80u);
    EXPECT_EQ(system.removed, 0);

    app->Event_Activated();
    EXPECT_EQ(system.removed, 1);
    EXPECT_TRUE(qvNotifierModule::Notifier().empty());
    app->Activated = wasActive;
    // The service is a local of this test, so the module has to let go of it before it goes out of
    // scope.
    qvNotifierModule::setAttentionService(nullptr);
}
