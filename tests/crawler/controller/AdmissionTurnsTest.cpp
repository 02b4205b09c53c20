// A page's links admitted into the queue in turns, between the window's events: the queue ends as if each
// page were admitted at once, a Stop drops what is not admitted yet, and the crawl does not end before
// every link is in.
#include "ControllerFixture.h"

#include "support/NginxServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray pageOfLinks(const QStringList& targets) {
    QByteArray html = "<html><body>\n";
    for (const QString& target : targets)
        html += "<a href=\"" + target.toUtf8() + "\">x</a>\n";
    return html + "</body></html>\n";
}

struct QueuedRow {
    QString address, shown, tag, referer, depth;
    bool operator==(const QueuedRow&) const = default;
};
} // namespace

class AdmissionTurnsTest : public ControllerTest {
protected:
    void SetUp() override {
        if (!NginxServer::isAvailable()) GTEST_SKIP() << "nginx is not installed";
        ASSERT_TRUE(siteDir.isValid() && downloads.isValid());
        ControllerTest::SetUp();
        AppSettings& m = *RunSettings();
        m.Map_Init();
        m.Prefs_Download_Path = downloads.path();
        m.Prefs_FileHandling = 0;
        m.Prefs_RebuildHierarchy = 1;
        m.Prefs_LogTransactions = 0;
        m.Prefs_Connections = 6;
        m.Prefs_Bandwidth = 5;
        controller->setWorkerFactory({});
        settingsChanged();
    }
    void TearDown() override {
        if (controller) controller->EndCrawlSilently();
        ControllerTest::TearDown();
        server.stop();
    }
    // The index links to two pages of many links each, in one folder of leaves.
    void writeSite(int perPage) {
        QStringList a, b;
        for (int i = 0; i < perPage; ++i) {
            a << QStringLiteral("leaf/a%1.txt").arg(i);
            b << QStringLiteral("leaf/b%1.txt").arg(i);
            writeFile(siteDir.path() + QStringLiteral("/leaf/a%1.txt").arg(i), "a");
            writeFile(siteDir.path() + QStringLiteral("/leaf/b%1.txt").arg(i), "b");
        }
        // A link met twice and one back to the index: admitted once.
        a << QStringLiteral("leaf/a0.txt") << QStringLiteral("index.html");
        writeFile(siteDir.path() + QStringLiteral("/index.html"), pageOfLinks({"a.html", "b.html"}));
        writeFile(siteDir.path() + QStringLiteral("/a.html"), pageOfLinks(a));
        writeFile(siteDir.path() + QStringLiteral("/b.html"), pageOfLinks(b));
        ASSERT_TRUE(server.start(siteDir.path())) << server.error().toStdString();
    }
    bool crawlToTheEnd() {
        start(server.url(QStringLiteral("/index.html")));
        return waitForTheEnd();
    }
    bool waitForTheEnd() {
        bool endedEarly = false;
        const bool idle = QTest::qWaitFor(
            [&] {
                const bool ended = controller->State() == CrawlState::Idle;
                if (ended && controller->admissionsWaiting() > 0) endedEarly = true;
                return ended;
            },
            60000);
        EXPECT_FALSE(endedEarly) << "the crawl ended while links waited to be admitted";
        return idle;
    }
    std::vector<QueuedRow> rows() {
        std::vector<QueuedRow> out;
        for (int r = 0; r < q().count(); ++r)
            out.push_back({q().cell(r, QueueColumn::Address), q().cell(r, QueueColumn::Shown), q().tag(r),
                           q().cell(r, QueueColumn::Referer), q().cell(r, QueueColumn::Depth)});
        return out;
    }
    // The rows each page brought, in queue order; fails when a page's rows are not one block.
    QMap<QString, std::vector<QueuedRow>> rowsByPage(const std::vector<QueuedRow>& all) {
        QMap<QString, std::vector<QueuedRow>> pages;
        QString last;
        for (const QueuedRow& row : all) {
            if (row.referer != last && pages.contains(row.referer))
                ADD_FAILURE() << "rows of " << row.referer.toStdString() << " are split";
            pages[row.referer].push_back(row);
            last = row.referer;
        }
        return pages;
    }

    QTemporaryDir siteDir;
    QTemporaryDir downloads;
    NginxServer server;
};

TEST_F(AdmissionTurnsTest, TheQueueEndsAsIfEachPageWereAdmittedAtOnce) {
    writeSite(100);
    // Unsliced: every page's links admitted in the call that brought the page.
    controller->InterfaceHandler.RunInTurns = [](HTTP_InterfaceHandler&,
                                                 std::function<bool(const QDeadlineTimer&)> step) {
        while (!step(QDeadlineTimer(QDeadlineTimer::Forever))) {
        }
    };
    ASSERT_TRUE(crawlToTheEnd());
    const std::vector<QueuedRow> whole = rows();
    ASSERT_EQ(whole.size(), size_t(3 + 200));

    // One link per turn, two pages admitted at the same time by two workers.
    controller->EndCrawlSilently();
    controller = std::make_unique<CrawlController>(&view, environment);
    controller->Event_Opening();
    controller->Event_Activated();
    controller->turns().setTurnLength(0);
    ASSERT_TRUE(crawlToTheEnd());
    const std::vector<QueuedRow> sliced = rows();
    ASSERT_EQ(sliced.size(), whole.size());
    // The two pages may come back in either order; each page's rows are one block in page order.
    EXPECT_EQ(rowsByPage(sliced), rowsByPage(whole));
    for (int r = 0; r < q().count(); ++r)
        EXPECT_TRUE(q().isDone(r)) << r;
    EXPECT_EQ(controller->TotalFilesDumped, qint64(whole.size()));
}

TEST_F(AdmissionTurnsTest, StopWhileLinksAreAdmittedDropsTheRest) {
    writeSite(400);
    controller->turns().setTurnLength(0);
    start(server.url(QStringLiteral("/index.html")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return q().count() > 50 && controller->admissionsWaiting() > 0; }, 30000));
    controller->StopCommand();
    EXPECT_EQ(controller->State(), CrawlState::Idle);
    const int rows = q().count();
    EXPECT_LT(rows, 3 + 800);
    QTest::qWait(300);
    EXPECT_EQ(q().count(), rows) << "nothing is admitted after the Stop";
    EXPECT_EQ(controller->admissionsWaiting(), 0);
    for (int r = 0; r < q().count(); ++r)
        if (!q().isDone(r)) {
            EXPECT_EQ(q().cell(r, QueueColumn::State), QStringLiteral("Cancelled")) << r;
        }
    // The next crawl starts afresh and admits every link again.
    controller->turns().setTurnLength(WorkInTurns::TurnMs);
    RunSettings()->Prefs_Connections = 15;
    settingsChanged();
    ASSERT_TRUE(crawlToTheEnd());
    EXPECT_EQ(q().count(), 3 + 800);
}

TEST_F(AdmissionTurnsTest, OneWorkerDoesNotEndTheCrawlBeforeItsLinksAreIn) {
    writeSite(40);
    RunSettings()->Prefs_Connections = 1;
    settingsChanged();
    controller->turns().setTurnLength(0);
    ASSERT_TRUE(crawlToTheEnd());
    EXPECT_EQ(q().count(), 3 + 80);
    for (int r = 0; r < q().count(); ++r)
        EXPECT_TRUE(q().isDone(r)) << r;
    EXPECT_EQ(controller->TotalFilesDumped, 3 + 80);
}

TEST_F(AdmissionTurnsTest, PauseWhileLinksAreAdmittedLosesNoLinkOnceResumed) {
    writeSite(400);
    controller->turns().setTurnLength(0);
    start(server.url(QStringLiteral("/index.html")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return q().count() > 50 && controller->admissionsWaiting() > 0; }, 30000));
    controller->Dump_Pause();
    ASSERT_EQ(controller->State(), CrawlState::Paused);
    const int rows = q().count();
    QTest::qWait(200);
    EXPECT_EQ(q().count(), rows) << "nothing is admitted while paused";
    // The page whose links were cut off waits again: fetched once more, it brings the rest.
    controller->turns().setTurnLength(WorkInTurns::TurnMs);
    controller->Dump_Start();
    ASSERT_EQ(controller->State(), CrawlState::Running);
    ASSERT_TRUE(waitForTheEnd());
    EXPECT_EQ(q().count(), 3 + 800);
    for (int r = 0; r < q().count(); ++r)
        EXPECT_TRUE(q().isDone(r)) << r;
}
