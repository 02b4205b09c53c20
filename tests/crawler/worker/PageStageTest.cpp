// A page's stages when its links are admitted in turns that the window holds back: the turns of a page
// left behind by a close belong to that page only.
#include "TransportTestSupport.h"

#include <QDirIterator>

#include <vector>

#include <gtest/gtest.h>

namespace {

int filesBelow(const QString& root) {
    int n = 0;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

} // namespace

TEST(PageStage, TheTurnsOfAPageLeftByACloseDoNotHoldUpTheNextOne) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    server.page("/index.html", "<html><body><a href=\"a.html\">a</a></body></html>");
    QTemporaryDir downloads;
    TestQueueHost host;
    // The window's turns, held until the test runs them.
    std::vector<std::function<bool(const QDeadlineTimer&)>> turns;
    host.handler.RunInTurns = [&turns](HTTP_InterfaceHandler&,
                                       std::function<bool(const QDeadlineTimer&)> step) {
        turns.push_back(std::move(step));
    };
    const QString start = server.url("/index.html");
    auto worker = makeWorker(host, start, 0, downloads.path());
    host.workers.append(worker.get());
    host.addRow(start, worker->CurrentReferer);
    worker->isLocked = true;
    worker->Connect();
    // The page's links wait for their turn; the page itself comes meanwhile and is held.
    ASSERT_TRUE(waitFor([&] { return turns.size() == 1; }, 10000));
    spin(50);

    // Closed with its links not admitted, then run again: the same row, a new page.
    worker->HTTP_Close();
    worker->isLocked = true;
    worker->Connect();
    ASSERT_TRUE(waitFor([&] { return turns.size() == 2; }, 10000)) << "the new page's links are admitted";
    spin(50);

    for (auto& turn : turns)
        while (!turn(QDeadlineTimer(QDeadlineTimer::Forever))) {
        }
    ASSERT_TRUE(waitFor([&] { return !host.doneRowsReported.isEmpty(); }, 10000));
    EXPECT_EQ(host.doneRowsReported, QList<qint64>{0});
    EXPECT_FALSE(worker->isPageWorkPending());
    EXPECT_EQ(host.rows.size(), 2) << "the link queued once, by the new page";
    EXPECT_EQ(filesBelow(downloads.path()), 1);
}
