// A crawl keeps the machine from idling into sleep: it holds a lock from its start to its end, and goes
// on without one where the system grants none.
#include "ControllerFixture.h"

#include "common/SleepLock.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Counts locks by the lifetime of the objects handed out: a Lock raises held when built and lowers
// it when destroyed, so held is the number out at this moment, however the holder lets go of them.
class FakeSleepLocks : public SleepLockService {
public:
    class Lock : public SleepLock {
    public:
        // The Lock keeps a reference, and its destructor writes through it, so the service must
        // outlive each Lock it made.
        explicit Lock(FakeSleepLocks& owner) : m_owner(owner) { ++m_owner.held; }
        ~Lock() override { --m_owner.held; }

    private:
        FakeSleepLocks& m_owner;
    };

    std::unique_ptr<SleepLock> take(const QString& what, const QString& who, const QString& why,
                                    std::function<void(const QString&)> failed) override {
        // Recorded before the refusal is looked at, so a refused request is in the list too.
        requests << QStringList{what, who, why}.join(u'|');
        if (!refusal.isEmpty()) {
            // A refusal gives its reason through the callback and still returns a plain SleepLock
            // instead of null. That object never touches held, so the count stays 0.
            failed(refusal);
            return std::make_unique<SleepLock>();
        }
        return std::make_unique<Lock>(*this);
    }

    int held = 0;
    QStringList requests;
    QString refusal;
};

class SleepLockTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        SleepLocks::setService(&locks);
        savedLogs = RunSettings()->Folder_ErrorLogs;
        RunSettings()->Folder_ErrorLogs = logs.path();
    }
    // The base class ends first, while the fake service and the temporary log folder are still
    // set. The service pointer is cleared afterwards, before the member locks it points to is
    // destroyed.
    void TearDown() override {
        ControllerTest::TearDown();
        SleepLocks::setService(nullptr);
        RunSettings()->Folder_ErrorLogs = savedLogs;
    }
    // Joins every file of the folder, so the tests need not know what a log file is called.
    QString errorLog() const {
        QString all;
        for (const QString& name : QDir(logs.path()).entryList(QDir::Files)) {
            QFile f(logs.filePath(name));
            if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
        }
        return all;
    }

    FakeSleepLocks locks;
    QTemporaryDir logs;
    QString savedLogs;
};

} // namespace

TEST_F(SleepLockTest, ACrawlHoldsTheLockFromItsStartToItsEnd) {
    EXPECT_EQ(locks.held, 0);
    start(QStringLiteral("http://example.com/"));
    EXPECT_EQ(locks.held, 1);
    // Comparing the whole list also shows that one start asks exactly once.
    EXPECT_EQ(locks.requests, QStringList{QStringLiteral("idle:sleep|Harvelon|User-requested action initiated")});

    controller->Dump_Pause();
    EXPECT_EQ(locks.held, 0) << "a paused crawl lets the machine sleep";
    controller->Dump_Start();
    EXPECT_EQ(locks.held, 1) << "taken again on resuming";

    controller->StopCommand();
    EXPECT_EQ(locks.held, 0);

    start(QStringLiteral("http://example.com/"));
    h().Send_CancelDump();
    // Read before Send_Finish arrives, so the release has to come from the cancel itself.
    EXPECT_EQ(locks.held, 0) << "a worker's cancel lets it go at once";
    h().Send_Finish(QStringLiteral("A fatal error ocurred. Check URL and retry."),
                    QStringLiteral("IconAlert"));

    start(QStringLiteral("http://example.com/"));
    controller->Event_Closing();
    EXPECT_EQ(locks.held, 0) << "closing the window ends the crawl and its lock";
}

TEST_F(SleepLockTest, WithoutALockTheCrawlGoesOnAndSaysSoOnce) {
    locks.refusal = QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown: no logind on this test bus");
    // Both crawls are refused, yet the reason is expected once in the log: the second refusal must
    // add nothing.
    for (int crawl = 0; crawl < 2; ++crawl) {
        start(QStringLiteral("http://example.com/"));
        EXPECT_EQ(controller->State(), CrawlState::Running);
        EXPECT_GE(worker(0)->connects, 1);
        controller->StopCommand();
    }
    EXPECT_EQ(errorLog().count(QStringLiteral("no logind on this test bus")), 1) << errorLog().toStdString();
}

TEST(SleepLocks, NoBusIsHarmless) {
    // logind's own service, on a bus that is not there.
    const auto bus = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/hv-test-bus"),
                                                   QStringLiteral("hv-no-bus"));
    ASSERT_FALSE(bus.isConnected());
    const std::unique_ptr<SleepLockService> logind = SleepLocks::makeLogindService(bus);
    QStringList reasons;
    std::unique_ptr<SleepLock> lock = logind->take(QStringLiteral("idle:sleep"), QStringLiteral("Harvelon"),
                                                   QStringLiteral("test"),
                                                   [&](const QString& why) { reasons << why; });
    EXPECT_NE(lock, nullptr);
    // Looked at straight after take, with no event loop run in between, so the failure has to be
    // reported before take returns.
    EXPECT_EQ(reasons.size(), 1);
    // Let go by hand, so that the lock's destructor runs before the connection's name is dropped.
    lock.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("hv-no-bus"));
}
