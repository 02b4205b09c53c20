// The dispatch timer: when it starts the other workers, which ones, and when it switches itself off.
#include "TransportTestSupport.h"

#include <gtest/gtest.h>

namespace {
// Connect only counts here, so a started worker does no transfer and never unlocks itself. The
// lock the tests see on it was therefore set by whoever started it.
struct CountingWorker : HTTP_Socket {
    using HTTP_Socket::HTTP_Socket;
    int connects = 0;
    void Connect() override { ++connects; }
};

struct DispatchFixture : ::testing::Test {
    // A pool of n workers (numbers 0..n-1) and rows queue rows; idle workers are listed by number.
    void pool(int n, int rows, QList<int> busy = {}) {
        workers.clear();
        host.workers.clear();
        host.rows.clear();
        for (int i = 0; i < n; ++i) {
            workers.push_back(std::make_unique<CountingWorker>("http://h.test/", i, &host.handler));
            workers.back()->isLocked = busy.contains(i);
            host.workers.append(workers.back().get());
        }
        // Numbers start at 0, so a pool of 3 has 2 as its highest.
        host.highestWorkerNumber = n - 1;
        for (int r = 0; r < rows; ++r)
            host.addRow(QStringLiteral("http://h.test/%1").arg(r));
    }
    QList<int> connects() const {
        QList<int> c;
        for (const auto& w : workers)
            c << w->connects;
        return c;
    }
    TestQueueHost host;
    // Declared after host so that it is destroyed first: the workers were given a pointer to
    // host.handler.
    std::vector<std::unique_ptr<CountingWorker>> workers;
};
} // namespace

TEST_F(DispatchFixture, NothingStartsUntilTheQueueHoldsMoreThanTwiceTheOtherWorkers) {
    // Three workers make two others, so the limit is 2 * 2 = 4 rows: four are not enough, the
    // fifth is.
    pool(3, 4);
    HTTP_Timer timer(&host, 250, 2);
    timer._CallAction();
    EXPECT_EQ(connects(), (QList<int>{0, 0, 0}));
    EXPECT_EQ(timer.Mode(), 2);

    host.addRow("http://h.test/one-more");
    timer._CallAction();
    EXPECT_EQ(connects(), (QList<int>{0, 1, 1})); // worker 0 is never started here
    EXPECT_TRUE(workers[1]->isLocked && workers[2]->isLocked);
    EXPECT_EQ(timer.Mode(), 0); // all busy: off
}

TEST_F(DispatchFixture, BusyWorkersAndEmptySlotsArePassedOver) {
    pool(4, 20, {2});
    // The worker object itself lives on in the fixture, so connects() still lists a 0 for it.
    host.workers[3] = nullptr;
    HTTP_Timer timer(&host, 250, 2);
    timer._CallAction();
    EXPECT_EQ(connects(), (QList<int>{0, 1, 0, 0}));
    EXPECT_EQ(timer.Mode(), 0); // an empty slot counts as busy
}

TEST_F(DispatchFixture, APausedCrawlBringsInOneWorkerAndClearsTheFlag) {
    // Ten rows are well over the limit of 4, so only the pause holds the first call to one worker.
    // With the flag cleared, the second call is an ordinary one.
    pool(3, 10);
    host.paused = true;
    HTTP_Timer timer(&host, 250, 2);
    timer._CallAction();
    EXPECT_FALSE(host.paused);
    EXPECT_EQ(connects(), (QList<int>{0, 1, 0}));
    EXPECT_EQ(timer.Mode(), 2); // worker 2 still idle
    timer._CallAction();
    EXPECT_EQ(connects(), (QList<int>{0, 1, 1}));
    EXPECT_EQ(timer.Mode(), 0);
}

TEST_F(DispatchFixture, APoolOfOneStartsNobodyAndSwitchesOffAtTheFirstRow) {
    // With no other workers the limit is 2 * 0 = 0, which one row exceeds.
    pool(1, 1);
    host.paused = true;
    HTTP_Timer timer(&host, 250, 2);
    EXPECT_EQ(timer.Period(), 250);
    timer._CallAction();
    EXPECT_EQ(connects(), QList<int>{0});
    EXPECT_FALSE(host.paused);
    EXPECT_EQ(timer.Mode(), 0);
}

TEST_F(DispatchFixture, TheTimerTicksOnTheEventLoop) {
    pool(2, 3);
    HTTP_Timer timer(&host, 10, 2);
    // Mode is read while the event loop runs; 2000 ms is an upper limit, not the expected wait.
    EXPECT_TRUE(waitFor([&] { return timer.Mode() == 0; }, 2000));
    EXPECT_EQ(connects(), (QList<int>{0, 1}));
}
