// Whole crawls through the real workers against nginx on 127.0.0.1.
#include "ControllerFixture.h"

#include "support/NginxServer.h"
#include "support/SiteGenerator.h"

#include <QDirIterator>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Every file below folder, by its name, with how often that name occurs.
QMap<QString, int> savedFiles(const QString& folder) {
    QMap<QString, int> names;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++names[it.fileName()];
    }
    return names;
}
} // namespace

class EndToEndTest : public ControllerTest {
protected:
    void SetUp() override {
        if (!NginxServer::isAvailable()) GTEST_SKIP() << "nginx is not installed";
        ASSERT_TRUE(siteDir.isValid() && downloads.isValid());
        site = SiteGenerator::write(siteDir.path(), 30);
        ASSERT_TRUE(server.start(site.root)) << server.error().toStdString();
        ControllerTest::SetUp();
        Main& m = *App();
        m.Map_Init();
        m.Prefs_Download_Path = downloads.path();
        // A file saved twice would show up renamed next to the first copy.
        m.Prefs_FileHandling = 2;
        m.Prefs_RebuildHierarchy = 1;
        m.Prefs_LogTransactions = 0;
        m.Prefs_Connections = 6;
        m.Prefs_TimeOut = 10;
        m.Prefs_Bandwidth = 20;
        controller->setWorkerFactory({});
        settingsChanged();
    }
    void TearDown() override {
        if (controller) controller->EndCrawlSilently();
        ControllerTest::TearDown();
        server.stop();
    }
    bool waitForIdle(int ms = 60000) {
        return QTest::qWaitFor([&] { return controller->State() == CrawlState::Idle; }, ms);
    }

    QTemporaryDir siteDir;
    QTemporaryDir downloads;
    GeneratedSite site;
    NginxServer server;
};

TEST_F(EndToEndTest, PausedAndResumedCrawlSavesEveryFileOnce) {
    start(server.url(QStringLiteral("/index.html")));
    ASSERT_EQ(controller->State(), CrawlState::Running);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->TotalFilesDumped >= 15; }, 30000));
    controller->Dump_Pause();
    ASSERT_EQ(controller->State(), CrawlState::Paused);
    for (int s = 0; s < controller->HTTPSocket.size(); ++s)
        EXPECT_EQ(controller->HTTPSocket[s], nullptr);
    // Requests cut off by the pause reach the server's log a moment later; after that nothing more comes.
    const qint64 filesAtPause = controller->TotalFilesDumped;
    QTest::qWait(300);
    const int requestsAtPause = int(server.requests().size());
    QTest::qWait(300);
    EXPECT_EQ(server.requests().size(), requestsAtPause) << "nothing is fetched while paused";
    EXPECT_EQ(controller->TotalFilesDumped, filesAtPause);

    controller->Dump_Start();
    ASSERT_EQ(controller->State(), CrawlState::Running);
    ASSERT_TRUE(waitForIdle()) << "the resumed crawl ends";

    const QMap<QString, int> saved = savedFiles(downloads.path());
    for (const QString& file : site.files) {
        const QString name = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
        EXPECT_EQ(saved.value(name), 1) << name.toStdString();
    }
    EXPECT_EQ(saved.size(), site.files.size()) << "no renamed second copies";
    for (int r = 0; r < q().count(); ++r)
        EXPECT_TRUE(q().isDone(r)) << r << " " << q().cell(r, 1).toStdString();
    EXPECT_EQ(controller->TotalFilesDumped, q().count());
    // The end message counts the files on disk.
    EXPECT_EQ(view.label(CrawlView::Label::ST_GeneralStatus),
              QStringLiteral("Web site download complete. %1 file(s) dumped!").arg(saved.size()));
    EXPECT_EQ(view.beeps, 1);
    EXPECT_FALSE(controller->ActivityHeld());
}

TEST_F(EndToEndTest, CancelledCrawlMarksTheRestCancelled) {
    start(server.url(QStringLiteral("/index.html")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->TotalFilesDumped >= 10; }, 30000));
    controller->StopCommand();
    EXPECT_EQ(controller->State(), CrawlState::Idle);
    int cancelled = 0;
    for (int r = 0; r < q().count(); ++r) {
        if (q().isDone(r)) continue;
        EXPECT_EQ(q().cell(r, 15), QStringLiteral("Cancelled")) << r;
        EXPECT_EQ(q().cell(r, 4), QStringLiteral("Cancelled")) << r;
        ++cancelled;
    }
    EXPECT_GT(cancelled, 0);
    const int rows = q().count();
    QTest::qWait(300);
    const int requests = int(server.requests().size());
    QTest::qWait(300);
    EXPECT_EQ(server.requests().size(), requests) << "no worker goes on after the cancel";
    EXPECT_EQ(q().count(), rows);
    EXPECT_EQ(view.label(CrawlView::Label::ST_GeneralStatus), QStringLiteral("Download canceled by user."));
}
