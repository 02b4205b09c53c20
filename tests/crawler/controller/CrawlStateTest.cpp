// Start, pause, resume, cancel and the end of a crawl; the worker pool and its settings.
#include "ControllerFixture.h"

#include "common/Texts.h"
#include "settings/CredentialStore.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

using L = CrawlView::Label;
using T = CrawlView::Tool;
using C = CrawlView::Canvas;

// Worker ids equal their slots, 0 to 5 for six connections and just 0 for one. The others are
// built with the pool but stay unlocked and unconnected, so only worker 0 can be fetching right
// after the start.
TEST_F(ControllerTest, PoolHasOneWorkerPerConnectionAndStartsOnlyWorkerZero) {
    for (qint64 connections : {6, 1}) {
        SCOPED_TRACE(connections);
        RunSettings()->Prefs_Connections = connections;
        RunSettings()->Prefs_TimeOut = 30;
        settingsChanged();
        workers.clear();
        start(QStringLiteral("http://example.com/"));
        ASSERT_EQ(controller->HTTPSocket.size(), connections);
        for (int i = 0; i < connections; ++i) {
            EXPECT_EQ(worker(i)->id, i);
            EXPECT_EQ(worker(i)->settings().Prefs_TimeOut, 30);
            EXPECT_EQ(worker(i)->settings().Prefs_DepthLevel, 500);
            // SetUp made this grid with bounds 0 and 0, yet the workers see 9 columns: the crawl's
            // settings widen an empty map to the full column count.
            EXPECT_EQ(worker(i)->settings().Prefs_etx_map.rowBound(), 0);
            EXPECT_EQ(worker(i)->settings().Prefs_etx_map.colBound(), 9);
            EXPECT_EQ(worker(i)->settings().Prefs_URL_Skip.colBound(), 3);
            EXPECT_EQ(worker(i)->connects, i == 0 ? 1 : 0);
            EXPECT_EQ(worker(i)->isLocked, i == 0);
        }
        // Brings the crawl back to idle. Without it the second round's start would count as a Dump
        // command on a running crawl and cancel it, and the changed connection count would not be
        // taken.
        controller->StopCommand();
    }
}

TEST_F(ControllerTest, WorkersShareTheSettingsTheCrawlStartedWith) {
    // A reference to the live grid, not a copy. The later write of gif through it changes the
    // application's own map, which shows that the workers' png comes from a separate value.
    TextGrid& map = RunSettings()->etx_map;
    map.redim(2, 9);
    map.set(2, 3, QStringLiteral("png"));
    RunSettings()->Prefs_URL_Skip.redim(1, 3);
    RunSettings()->Prefs_URL_Skip.set(1, 2, QStringLiteral("ads"));
    RunSettings()->Prefs_UserAgent = QStringLiteral("Agent/1");
    settingsChanged();
    // Set on the controller rather than in the application's settings, and still part of what the
    // workers receive.
    controller->Prefs_Auth = true;
    start(QStringLiteral("http://example.com/"));
    EXPECT_EQ(worker(3)->settings().Prefs_etx_map.at(2, 3), QStringLiteral("png"));
    EXPECT_EQ(worker(3)->settings().Prefs_URL_Skip.at(1, 2), QStringLiteral("ads"));
    EXPECT_EQ(worker(3)->settings().Prefs_UserAgent, QStringLiteral("Agent/1"));
    EXPECT_TRUE(worker(3)->settings().Prefs_Auth);
    EXPECT_EQ(worker(3)->settings().Prefs_ExtractLinks, 1);
    // Addresses are compared, not contents: equal copies for each worker would fail here.
    for (int i = 1; i < controller->HTTPSocket.size(); ++i)
        EXPECT_EQ(&worker(i)->settings(), &worker(0)->settings()) << "one value for the pool";
    // Settings changed during the crawl reach neither the snapshot nor the workers.
    RunSettings()->Prefs_UserAgent = QStringLiteral("Agent/2");
    map.set(2, 3, QStringLiteral("gif"));
    settingsChanged();
    EXPECT_EQ(controller->settings().Prefs_UserAgent, QStringLiteral("Agent/1"));
    EXPECT_EQ(worker(3)->settings().Prefs_etx_map.at(2, 3), QStringLiteral("png"));
    EXPECT_EQ(worker(3)->settings().Prefs_UserAgent, QStringLiteral("Agent/1"));
}

TEST_F(ControllerTest, ChangedSettingsReachAnIdleWindowAtOnceAndARunningOneWhenItEnds) {
    RunSettings()->Prefs_UserAgent = QStringLiteral("Agent/1");
    settingsChanged();
    EXPECT_EQ(controller->settings().Prefs_UserAgent, QStringLiteral("Agent/1")) << "idle: taken at once";

    start(QStringLiteral("http://example.com/"));
    // The address is kept so that the check after the change can tell an untouched snapshot from
    // one replaced by a new object.
    const CrawlSettings* running = &worker(0)->settings();
    RunSettings()->Prefs_UserAgent = QStringLiteral("Agent/2");
    settingsChanged();
    EXPECT_EQ(controller->settings().Prefs_UserAgent, QStringLiteral("Agent/1"));
    EXPECT_EQ(&worker(0)->settings(), running);
    EXPECT_EQ(running->Prefs_UserAgent, QStringLiteral("Agent/1"));

    controller->StopCommand();
    ASSERT_EQ(controller->State(), CrawlState::Idle);
    // No second announcement is sent after the stop. The controller has to pick up the change it
    // held back while the crawl ran, as soon as it becomes idle.
    EXPECT_EQ(controller->settings().Prefs_UserAgent, QStringLiteral("Agent/2"))
        << "what changed during the crawl is the next crawl's";
    start(QStringLiteral("http://example.com/"));
    EXPECT_EQ(worker(0)->settings().Prefs_UserAgent, QStringLiteral("Agent/2"));
}

// The keyring answers the launch's read some time after the first window is up: the window's settings
// take the password then, without waiting to be activated again; workers already running keep theirs.
TEST_F(ControllerTest, AProxyPasswordTheKeyringGivesLateReachesTheNextCrawl) {
    QTemporaryDir prefs;
    // The credential store is set for the whole process, so the last line of the test puts an
    // empty one in its place; otherwise later tests could read this password.
    auto keyring = std::make_shared<InMemoryCredentialStore>();
    keyring->item = QStringLiteral("late");
    SettingsStore::setCredentialStore(keyring);
    // A launch of its own, so the shared application object keeps its settings.
    auto launch = std::make_unique<AppSettings>();
    launch->Folder_Prefs = prefs.path();
    appSettings = launch.get();
    // Forwards the launch's own signal to the feed, which is how the late password reaches the
    // controller with no call to settingsChanged.
    QObject::connect(launch.get(), &AppSettings::settingsChanged, &feed, &CrawlSettingsFeed::notifyChanged);
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "running" : "idle");
        // Loading leaves the password empty until the keyring answers. In the second round this
        // also clears the "late" left by the first, so the running case begins from an empty
        // password too.
        launch->Prefs_Load();
        EXPECT_EQ(controller->settings().Prefs_ProxyPassword, QString());
        if (running) start(QStringLiteral("http://example.com/"));
        // The keyring's answer waits as a posted event. Delivering it by hand fixes the moment it
        // arrives: before a crawl in the first round, in the middle of one in the second.
        QCoreApplication::sendPostedEvents(keyring.get());
        if (running) {
            EXPECT_EQ(worker(0)->settings().Prefs_ProxyPassword, QString());
            controller->StopCommand();
        }
        EXPECT_EQ(controller->settings().Prefs_ProxyPassword, QStringLiteral("late"));
        start(QStringLiteral("http://example.com/"));
        EXPECT_EQ(worker(0)->settings().Prefs_ProxyPassword, QStringLiteral("late"));
        controller->StopCommand();
    }
    // The feed reads through this pointer, so it must leave the launch before the launch is
    // destroyed.
    appSettings = RunSettings();
    launch.reset();
    SettingsStore::setCredentialStore(std::make_shared<InMemoryCredentialStore>());
}

// The typed text is trimmed but its letter case is kept, in the queue as well. Row 0 is claimed
// with the id of worker 0 at once, before any other worker can look for a waiting row.
TEST_F(ControllerTest, FreshStartSeedsTheStartRowAndHoldsItForWorkerZero) {
    start(QStringLiteral("  HTTPS://Example.com/  "));
    ASSERT_EQ(q().count(), 1);
    EXPECT_EQ(q().cell(0, 1), QStringLiteral("HTTPS://Example.com/"));
    EXPECT_EQ(q().cell(0, 2), QStringLiteral("HTTPS://Example.com/"));
    EXPECT_EQ(q().cell(0, 9), QStringLiteral("1"));
    EXPECT_EQ(q().cell(0, 10), worker(0)->CurrentReferer);
    EXPECT_EQ(q().cell(0, 4), QString());
    EXPECT_EQ(q().cell(0, 15), QStringLiteral("0")) << "no other worker may fetch row 0 too";
    EXPECT_EQ(q().picture(0), "Icon_Server");
    EXPECT_EQ(controller->State(), CrawlState::Running);
    EXPECT_EQ(controller->PushStartCaption(), QStringLiteral("Cancel"));
    EXPECT_FALSE(controller->Status_isPaused);
    EXPECT_TRUE(controller->ActivityHeld());
    EXPECT_FALSE(view.addressEnabled);
    EXPECT_FALSE(view.authEnabled);
    EXPECT_FALSE(view.tools[T::DumpButton]);
    EXPECT_TRUE(view.tools[T::PauseButton]);
    EXPECT_TRUE(view.tools[T::StopButton]);
    EXPECT_FALSE(view.tools[T::PreferencesButton]);
    EXPECT_EQ(view.label(L::ST_ConnectionStatus), QStringLiteral("Starting..."));
    EXPECT_EQ(view.label(L::ST_DownloadCount), QStringLiteral("-/-"));
    EXPECT_EQ(view.canvases[C::CV_ConnectionStatus], "IconPlugged");
    ASSERT_NE(controller->HTTPTimer, nullptr);
    EXPECT_EQ(controller->HTTPTimer->Period(), 250);
    // A running crawl has its timer in mode 2; after a pause or an end these tests find it in mode
    // 0.
    EXPECT_EQ(controller->HTTPTimer->Mode(), 2);
    // The seed address is recorded as every admitted link is: a link back to the start page finds it seen.
    EXPECT_TRUE(h().Send_isURLDuplicate(QStringLiteral("Example.com/")));

    // A dispatch period of 0 from a hand-edited settings file runs the timer at 1 ms, never at 0.
    controller->StopCommand();
    // Changed without an announcement, and the start still sees it: the period is read from the
    // application's settings when a crawl starts, not from the snapshot taken earlier.
    RunSettings()->Prefs_Bandwidth = 0;
    start(QStringLiteral("http://example.com/"));
    EXPECT_EQ(controller->HTTPTimer->Period(), 1);
}

// The range [1-3] expands to three rows, page1 in row 0 up to page3 in row 2. The first expanded
// address becomes the start URL, since the typed text with its brackets names no page.
TEST_F(ControllerTest, RangeStartFetchesTheFirstExpandedAddressNeverTheTypedText) {
    start(QStringLiteral("http://h/page[1-3].html"));
    ASSERT_EQ(q().count(), 3);
    EXPECT_EQ(q().cell(2, 1), QStringLiteral("http://h/page3.html"));
    EXPECT_EQ(controller->Status_StartURL, QStringLiteral("http://h/page1.html"));
    EXPECT_FALSE(controller->Status_isPaused);
    for (FakeWorker* w : workers)
        EXPECT_EQ(w->startUrl, QStringLiteral("http://h/page1.html"));
    EXPECT_EQ(q().cell(0, 15), QStringLiteral("0"));

    // Resume after a pause: row 0 is finished, so worker 0 takes the next waiting row by walking.
    h().Send_FileDownloadDone(0, QStringLiteral("text/html"), QStringLiteral("page1.html"), 10);
    controller->Dump_Pause();
    // Cleared so that the six workers counted below are those of the resumed pool alone, not the
    // paused pool's six as well.
    workers.clear();
    controller->Dump_Start();
    ASSERT_EQ(workers.size(), 6u);
    for (FakeWorker* w : workers)
        EXPECT_EQ(w->startUrl, QStringLiteral("http://h/page1.html"));
    // Connecting would fetch the start address a second time. With row 0 finished, worker 0 is
    // still the one that is started and locked, but it looks for work in the list instead.
    EXPECT_EQ(worker(0)->connects, 0);
    EXPECT_EQ(worker(0)->walks, 1);
    EXPECT_TRUE(worker(0)->isLocked);
    EXPECT_EQ(q().count(), 3) << "a resume seeds nothing";
}

TEST_F(ControllerTest, PauseKeepsTheQueueAndResumeContinuesIt) {
    start(QStringLiteral("http://example.com/"));
    // With the seed in row 0, these become rows 1 to 4: waiting, claimed by worker 3, finished,
    // and claimed by worker 5. After the pause every row but row 3 must be waiting again.
    addRows({"", "3", "Done", "5"});
    q().setCell(3, 4, QStringLiteral("1.0 KB"));
    q().setCell(4, 3, QStringLiteral("text/html"));
    q().setCell(4, 4, QStringLiteral("50 %"));
    // Values a fresh start would not produce, so a resume that reset the totals would show.
    // StartChrono works the same way: the tick is moved to 500 before the resume, and a restarted
    // clock would no longer read 7.
    controller->TotalFilesDumped = 1;
    controller->TotalDownloaded = 999;
    controller->StartChrono = 7;
    worker(3)->isConnected = true;
    const int beeps = view.beeps;

    controller->Dump_Pause();
    EXPECT_EQ(controller->State(), CrawlState::Paused);
    EXPECT_EQ(controller->PushStartCaption(), QStringLiteral("Resume"));
    EXPECT_EQ(view.dumpCaption, QStringLiteral("Resume"));
    // The pool keeps its slots and only their contents go, so code that walks the pool must expect
    // null entries.
    for (int s = 0; s < controller->HTTPSocket.size(); ++s)
        EXPECT_EQ(controller->HTTPSocket[s], nullptr);
    for (int r : {0, 1, 2, 4}) {
        EXPECT_TRUE(q().isPending(r)) << r;
        EXPECT_EQ(q().cell(r, 4), QString()) << r;
    }
    // A row put back loses its type and its partial progress, here text/html and 50 %, because it
    // will be fetched again from the beginning.
    EXPECT_EQ(q().cell(4, 3), QString());
    EXPECT_EQ(q().cell(3, 4), QStringLiteral("1.0 KB")) << "finished rows keep everything";
    EXPECT_EQ(view.label(L::ST_GeneralStatus), QStringLiteral("Download paused!"));
    EXPECT_EQ(view.canvases[C::Canvas1], "IconNote");
    EXPECT_EQ(view.progressMaximum, 0);
    EXPECT_EQ(view.beeps, beeps);
    EXPECT_EQ(view.attentionRequests, 0);
    EXPECT_TRUE(view.tools[T::DumpButton]);
    EXPECT_TRUE(view.tools[T::StopButton]);
    EXPECT_FALSE(view.tools[T::PauseButton]);
    EXPECT_FALSE(view.addressEnabled) << "the address box stays disabled while paused";
    EXPECT_FALSE(controller->ActivityHeld());
    EXPECT_EQ(controller->HTTPTimer->Mode(), 0);

    // The settings do not change for a paused crawl; its bandwidth is read again at the resume.
    RunSettings()->Prefs_UserAgent = QStringLiteral("Other");
    // Both settings change during the pause but only this one takes effect at the resume: the
    // period goes from 250 to 40, while the user agent stays with the snapshot.
    RunSettings()->Prefs_Bandwidth = 40;
    settingsChanged();
    tick = 500;
    controller->Dump_Start();
    EXPECT_EQ(controller->State(), CrawlState::Running);
    EXPECT_EQ(view.dumpCaption, QStringLiteral("Dump"));
    EXPECT_EQ(q().count(), 5);
    EXPECT_EQ(controller->TotalFilesDumped, 1);
    EXPECT_EQ(controller->TotalDownloaded, 999);
    EXPECT_EQ(controller->StartChrono, 7);
    EXPECT_EQ(controller->HTTPTimer->Period(), 40);
    EXPECT_NE(worker(0)->settings().Prefs_UserAgent, QStringLiteral("Other"));
    EXPECT_EQ(q().cell(0, 15), QStringLiteral("0"));
    // The counterpart of the range test: the pause put row 0 back to waiting, so worker 0 claims
    // it again and connects to the start address instead of walking.
    EXPECT_EQ(worker(0)->connects, 1);
    EXPECT_TRUE(controller->ActivityHeld());
}

// Row 0 is the seed, row 1 waits, row 2 is claimed by worker 2 and row 3 is finished. The stop
// must reach the first three whatever their state, and must not turn the finished one into a
// cancelled one.
TEST_F(ControllerTest, StopMarksEveryUnfinishedRowCancelled) {
    start(QStringLiteral("http://example.com/"));
    addRows({"", "2", "Done"});
    q().setCell(2, 3, QStringLiteral("text/css"));
    // A finished row can still show this text when the crawl stops. The end replaces it with Done,
    // so no row is left looking busy.
    q().setCell(3, 4, QStringLiteral("Processing..."));
    worker(2)->isConnected = true;
    controller->Dump_Pause(); // stop while paused: the rows put back are cancelled as well
    controller->StopCommand();
    for (int r : {0, 1, 2}) {
        EXPECT_EQ(q().cell(r, 15), QStringLiteral("Cancelled")) << r;
        EXPECT_EQ(q().cell(r, 4), QStringLiteral("Cancelled")) << r;
        EXPECT_EQ(q().picture(r), "IconStop") << r;
    }
    EXPECT_EQ(q().cell(3, 4), QStringLiteral("Done"));
    EXPECT_EQ(controller->State(), CrawlState::Idle);
    EXPECT_EQ(view.label(L::ST_GeneralStatus), QStringLiteral("Download canceled by user."));
    EXPECT_EQ(view.canvases[C::Canvas1], "IconStop");
    EXPECT_EQ(view.beeps, 0);
    EXPECT_TRUE(controller->InterfaceHandler.Send_isCancelled());
    EXPECT_TRUE(view.addressEnabled);
    EXPECT_FALSE(view.progressVisible);
    EXPECT_EQ(view.label(L::ST_ConnectionStatus), QStringLiteral("Idle..."));
    // No file was recorded out of four rows; cancelled rows still count in the total.
    EXPECT_EQ(view.label(L::ST_DownloadCount), QStringLiteral("0/4"));
}

// Cancelling has two steps. Send_CancelDump only flags the workers and moves the state to
// Cancelling, and the rows keep their claims until a Finish ends the crawl and marks them.
TEST_F(ControllerTest, CancelSetsEveryWorkersFlagAndLeavesTheRowsToTheEnd) {
    start(QStringLiteral("http://example.com/"));
    // An empty slot, as a closed worker leaves behind. The cancel has to step over it and still
    // reach worker 5 after it.
    controller->HTTPSocket[4] = nullptr;
    h().Send_CancelDump();
    EXPECT_EQ(controller->State(), CrawlState::Cancelling);
    EXPECT_EQ(controller->PushStartCaption(), QStringLiteral("Cancelling..."));
    for (int i : {0, 1, 2, 3, 5})
        EXPECT_TRUE(worker(i)->isCancelled) << i;
    EXPECT_EQ(q().cell(0, 15), QStringLiteral("0"));
    EXPECT_FALSE(controller->ActivityHeld());
    // The Dump command changes nothing while cancelling.
    controller->Dump_Start();
    EXPECT_EQ(controller->State(), CrawlState::Cancelling);
    // The crawl ends with the last worker's Finish.
    worker(0)->isConnected = false;
    h().Send_Finish(kErrors::kStatus_DownloadComplete(), QStringLiteral("IconNote"));
    EXPECT_EQ(controller->State(), CrawlState::Idle);
    EXPECT_EQ(q().cell(0, 15), QStringLiteral("Cancelled"));
}

// A worker that gives up also goes through Send_CancelDump, so the cancelled flag alone cannot
// choose the final message. Only StopCommand leads to the "canceled by user" text; otherwise the
// text and picture passed to Send_Finish are shown.
TEST_F(ControllerTest, AWorkersFatalEndShowsItsOwnMessageAndPicture) {
    const QString fatal = QStringLiteral("A fatal error ocurred. Check URL and retry.");
    start(QStringLiteral("http://example.com/"));
    // What a worker does when the network or the proxy keeps failing after its retries.
    h().Send_CancelDump();
    h().Send_Finish(fatal, QStringLiteral("IconAlert"));
    EXPECT_EQ(controller->State(), CrawlState::Idle);
    EXPECT_EQ(view.label(L::ST_GeneralStatus), fatal);
    EXPECT_EQ(view.canvases[C::Canvas1], "IconAlert");

    // The user's Stop in the next crawl still says so.
    start(QStringLiteral("http://example.com/"));
    controller->StopCommand();
    EXPECT_EQ(view.label(L::ST_GeneralStatus), QStringLiteral("Download canceled by user."));
    EXPECT_EQ(view.canvases[C::Canvas1], "IconStop");

    // And a worker's end after a user's Stop and a new start is the worker's again.
    start(QStringLiteral("http://example.com/"));
    // The Stop of the crawl before must not be remembered here, or this end would again be
    // reported as the user's.
    h().Send_CancelDump();
    h().Send_Finish(fatal, QStringLiteral("IconAlert"));
    EXPECT_EQ(view.label(L::ST_GeneralStatus), fatal);
}

// Each Finish makes the controller look at the whole pool and the whole queue. The first one finds
// worker 1 connected and row 2 waiting, so the crawl goes on; the second finds neither and ends
// it.
TEST_F(ControllerTest, CrawlEndsOnlyWhenNoWorkerRunsAndNoRowWaits) {
    start(QStringLiteral("http://example.com/"));
    addRows({"Done", ""});
    h().Send_FileDownloadDone(0, QStringLiteral("text/html"), QStringLiteral("index.html"), 10);
    h().Send_FileSaved(0, QStringLiteral("index.html"));
    worker(0)->isConnected = false;
    // Set by hand, since the start connects worker 0 alone. It stands for a worker that has taken
    // up a run of its own.
    worker(1)->isConnected = true;
    h().Send_Finish(kErrors::kStatus_DownloadComplete(), QStringLiteral("IconNote"));
    EXPECT_EQ(controller->State(), CrawlState::Running) << "worker 1 is still on a run";
    EXPECT_EQ(controller->HTTPSocket[0], nullptr) << "closed workers leave the pool";
    EXPECT_NE(controller->HTTPSocket[1], nullptr);
    EXPECT_EQ(controller->HTTPSocket[2], nullptr) << "so do workers never started";
    EXPECT_EQ(view.beeps, 0);

    // Finishes the last waiting row. If it still waited with no worker connected, the controller
    // would build a new pool instead of ending.
    q().setCell(2, 15, QStringLiteral("Done"));
    worker(1)->isConnected = false;
    h().Send_Finish(kErrors::kStatus_DownloadComplete(), QStringLiteral("IconNote"));
    EXPECT_EQ(controller->State(), CrawlState::Idle);
    // The end message counts the files written (one), not the queue's three rows.
    EXPECT_EQ(view.label(L::ST_GeneralStatus),
              QStringLiteral("Web site download complete. 1 file(s) dumped!"));
    EXPECT_EQ(view.label(L::ST_DownloadCount), QStringLiteral("1/3")) << "files recorded / rows";
    EXPECT_EQ(view.canvases[C::Canvas1], "IconNote");
    EXPECT_EQ(view.canvases[C::CV_ConnectionStatus], "IconUnplugged");
    EXPECT_EQ(view.beeps, 1);
    EXPECT_EQ(controller->HTTPTimer->Mode(), 0);
    EXPECT_FALSE(controller->ActivityHeld());
    EXPECT_TRUE(view.tools[T::DumpButton]);
    EXPECT_FALSE(view.tools[T::StopButton]);
    EXPECT_TRUE(view.tools[T::PreferencesButton]);
    EXPECT_TRUE(view.authEnabled);

    // A late Finish runs the end again, with its own message but no second beep.
    h().Send_Finish(QStringLiteral("100 % done"), QStringLiteral("IconNote"));
    // The late text replaces the summary and is shown as sent, percent sign included.
    EXPECT_EQ(view.label(L::ST_GeneralStatus), QStringLiteral("100 % done"));
    EXPECT_EQ(view.beeps, 1);
}

TEST_F(ControllerTest, AnEndWhileAnotherApplicationIsActiveAsksForAttention) {
    // The environment's lambda reads this flag when asked, so the answer is false when the crawl
    // ends. The end then asks for attention in place of the beep, never both.
    applicationActive = false;
    start(QStringLiteral("http://example.com/"));
    controller->StopCommand();
    EXPECT_EQ(view.attentionRequests, 1);
    EXPECT_EQ(view.beeps, 0);
    start(QStringLiteral("http://example.com/"));
    controller->Dump_Pause();
    EXPECT_EQ(view.attentionRequests, 1) << "a pause asks for nothing";
}

// A Finish that leaves waiting rows but no connected worker must not end the crawl. The state
// stays Running, claims left by lost workers are released, and a new pool is built with the
// settings the crawl started with.
TEST_F(ControllerTest, WaitingRowsWithNoWorkerLeftRestartThePool) {
    start(QStringLiteral("http://example.com/"));
    // Settings changed while the crawl runs, its dispatch period among them, are not the new pool's.
    const QString agent = worker(0)->settings().Prefs_UserAgent;
    RunSettings()->Prefs_UserAgent = agent + QStringLiteral(" changed");
    RunSettings()->Prefs_Bandwidth = 40;
    settingsChanged();
    // Sixty rows on top of the seed make 61, with indexes 0 to 60. All are finished except the two
    // reopened below, rows 5 and 7.
    addRows(QStringList(60, QStringLiteral("Done")));
    q().setCell(0, 15, QStringLiteral("Done"));
    q().setCell(5, 15, QStringLiteral("9")); // claim of a worker that is gone
    q().setCell(7, 15, QString());           // a row far below the cursor
    // Beyond both waiting rows, so a search going on from here would miss them. The restart moves
    // the cursor to 4, just before row 5, the first row that waits.
    controller->Status_CurrentIndex = 55;
    worker(0)->isConnected = false;
    // Emptied before the Finish so that the first entry to appear proves a new pool was built.
    // That happens later, from the event loop, which is why the test waits for it below.
    workers.clear();
    h().Send_Finish(kErrors::kStatus_DownloadComplete(), QStringLiteral("IconNote"));
    EXPECT_EQ(controller->State(), CrawlState::Running);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !workers.empty(); }, 2000)) << "a new pool is built";
    EXPECT_TRUE(q().isPending(5));
    EXPECT_EQ(controller->Status_CurrentIndex, 4);
    EXPECT_EQ(worker(0)->walks, 1) << "row 0 is finished: worker 0 walks to the waiting rows";
    EXPECT_EQ(q().count(), 61) << "no seed row";
    // The changed value of 40 is left alone here, unlike at a resume after a pause, where the
    // period is read again.
    EXPECT_EQ(controller->HTTPTimer->Period(), 250);
    EXPECT_EQ(worker(0)->settings().Prefs_UserAgent, agent);
}

TEST_F(ControllerTest, DumpWhileRunningCancelsLikeStop) {
    start(QStringLiteral("http://example.com/"));
    // A second Dump command goes the way of StopCommand: the crawl is idle when the call returns,
    // with no stay in Cancelling.
    controller->Dump_Start();
    EXPECT_EQ(controller->State(), CrawlState::Idle);
    EXPECT_EQ(view.label(L::ST_GeneralStatus), QStringLiteral("Download canceled by user."));
    EXPECT_EQ(q().cell(0, 15), QStringLiteral("Cancelled"));
}

TEST_F(ControllerTest, ClosingTheWindowEndsTheCrawlSilently) {
    start(QStringLiteral("http://example.com/"));
    // Fetched before the close, because the pool's slots need not hold the worker afterwards.
    FakeWorker* w0 = worker(0);
    // Changed on the controller only. The close hands it to the environment's storeDumpType, which
    // turns the 1 from SetUp into the 0 checked below.
    controller->Prefs_ExtractLinks = 0;
    // A copy of all labels from the running crawl. Comparing the whole map catches any text the
    // close might write, not only the general status.
    const auto labels = view.labels;
    controller->Event_Closing();
    EXPECT_TRUE(w0->isCancelled);
    EXPECT_GE(w0->disconnects, 1);
    EXPECT_EQ(controller->HTTPTimer->Mode(), 0);
    EXPECT_FALSE(controller->ActivityHeld());
    EXPECT_EQ(view.beeps, 0);
    EXPECT_EQ(view.labels, labels) << "no summary";
    EXPECT_EQ(RunSettings()->Prefs_ExtractLinks, 0);
    // A worker's late report after the close reaches nothing.
    controller.reset();
}

TEST_F(ControllerTest, NoStartAddressIsRefusedWithABeep) {
    struct Case {
        const char* name;
        QString address;
        QString title;
        bool starts;
    };
    // With an empty box the window title serves as the address, unless it is an untitled one.
    // Letter case and a trailing number make no difference to that, so "Untitled" and "untitled 3"
    // are both refused. Text in the box is not judged by its form: "abc" starts a crawl.
    const QList<Case> cases{
        {"empty box, untitled window", QString(), QStringLiteral("untitled 3"), false},
        {"empty box, title untitled alone", QStringLiteral("   "), QStringLiteral("Untitled"), false},
        {"empty box, another title", QString(), QStringLiteral("example.org"), true},
        {"an unusual address passes", QStringLiteral("abc"), QStringLiteral("untitled 1"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.address = c.address;
        view.title = c.title;
        // Taken anew for each case because the view's counter runs on through the whole loop.
        const int beeps = view.beeps;
        controller->Dump_Start();
        EXPECT_EQ(controller->State() == CrawlState::Running, c.starts);
        if (!c.starts) {
            EXPECT_EQ(view.beeps, beeps + 1);
            EXPECT_TRUE(controller->Status_InvalidURL);
            EXPECT_EQ(view.label(L::ST_GeneralStatus), QStringLiteral("Your URL address is not valid!"));
            EXPECT_EQ(view.canvases[C::Canvas1], "IconStop");
        } else {
            // The next case needs an idle crawl; a Dump command on a running one would cancel it
            // instead of checking the address.
            controller->StopCommand();
        }
    }
}

TEST_F(ControllerTest, TheMenusFollowTheState) {
    // SetUp has already sent the opening and activation events, so the count is compared with a
    // starting value rather than with zero.
    const int before = view.menuUpdates;
    start(QStringLiteral("http://example.com/"));
    controller->Dump_Pause();
    EXPECT_GT(view.menuUpdates, before);
    EXPECT_TRUE(controller->InterfaceHandler.Send_isPaused());
    controller->StopCommand();
    EXPECT_FALSE(controller->InterfaceHandler.Send_isPaused());
    EXPECT_EQ(controller->PushStartCaption(), QStringLiteral("Dump"));
}

TEST_F(ControllerTest, APoolThatCannotBeBuiltEndsTheCrawl) {
    // Replaces the fixture's factory with one that yields no worker. The address itself is
    // accepted, so the failure comes after the start has begun and has to be undone: activity
    // released, address box enabled again, state back to idle.
    controller->setWorkerFactory([](const QString&, qint64, HTTP_InterfaceHandler*) { return nullptr; });
    start(QStringLiteral("http://example.com/"));
    EXPECT_EQ(controller->State(), CrawlState::Idle);
    EXPECT_FALSE(controller->ActivityHeld());
    EXPECT_TRUE(view.addressEnabled);
    EXPECT_EQ(view.label(L::ST_GeneralStatus), QStringLiteral("Your URL address is not valid!"));
}

// An end counts as a failure when the start row failed and no file was saved. Either a start that
// passed or a single saved file is enough for the normal summary, even if its count is 0.
TEST_F(ControllerTest, ACrawlWhoseStartFailedAndThatSavedNothingEndsAsAFailure) {
    const QString fatal = QStringLiteral("A fatal error ocurred. Check URL and retry.");
    const struct {
        const char* name;
        // Plays the worker's reports for row 0 through the handler, between the start and the
        // Finish.
        std::function<void(HTTP_InterfaceHandler&)> end; // what happened to the start row
        QString message;
        QString picture;
    } cases[] = {
        {"the start's connection failed",
         [](HTTP_InterfaceHandler& h) {
             // As a worker fails a row on a connection error.
             h.Send_UpdateListRow(0, 15, QStringLiteral("Done"));
             h.Send_SetListRowPicture(0, QStringLiteral("IconAlert"));
             h.Send_UpdateListRow(0, 4, QStringLiteral("[Error 1]"));
         },
         fatal, "IconAlert"},
        {"the start answered an error status",
         [](HTTP_InterfaceHandler& h) { h.Send_FileDownloadError(0, 404, QStringLiteral("Not Found"), 4); },
         fatal, "IconAlert"},
        {"the start was saved",
         [](HTTP_InterfaceHandler& h) {
             h.Send_FileDownloadDone(0, QStringLiteral("text/html"), QStringLiteral("index.html"), 10);
             h.Send_FileSaved(0, QStringLiteral("index.html"));
         },
         QStringLiteral("Web site download complete. 1 file(s) dumped!"), "IconNote"},
        {"the start passed but nothing was written",
         [](HTTP_InterfaceHandler& h) {
             // Downloaded but never reported as saved. The summary counts saves, so it says 0
             // files and is still no failure.
             h.Send_FileDownloadDone(0, QStringLiteral("text/html"), QStringLiteral("index.html"), 10);
         },
         QStringLiteral("Web site download complete. 0 file(s) dumped!"), "IconNote"},
    };
    // All cases run on one controller, so each start has to clear the outcome and the file count
    // of the crawl before it; the last case would otherwise report 1 file instead of 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(QStringLiteral("http://example.com/"));
        c.end(h());
        worker(0)->isConnected = false;
        h().Send_Finish(kErrors::kStatus_DownloadComplete(), QStringLiteral("IconNote"));
        EXPECT_EQ(controller->State(), CrawlState::Idle);
        EXPECT_EQ(view.label(L::ST_GeneralStatus), c.message);
        EXPECT_EQ(view.canvases[C::Canvas1], c.picture);
    }

    // A file saved from another row: the crawl did download something.
    start(QStringLiteral("http://example.com/"));
    addRows({"Done"});
    h().Send_FileDownloadError(0, 404, QStringLiteral("Not Found"), 4);
    h().Send_FileDownloadDone(1, QStringLiteral("text/html"), QStringLiteral("a.html"), 10);
    // This one save outweighs the 404 on the start row: the same failed start that gave the fatal
    // message above now ends with the summary of 1 file.
    h().Send_FileSaved(1, QStringLiteral("a.html"));
    worker(0)->isConnected = false;
    h().Send_Finish(kErrors::kStatus_DownloadComplete(), QStringLiteral("IconNote"));
    EXPECT_EQ(view.label(L::ST_GeneralStatus),
              QStringLiteral("Web site download complete. 1 file(s) dumped!"));
}
