// The sleep lock as logind's clients see it: a private message bus with a stand-in for logind that
// hands out one end of a pipe, as logind does. The lock holds while the client keeps its end open.
#include "common/SleepLock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

namespace {

class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~FakeLogind() override {
        if (readEnd >= 0) ::close(readEnd);
    }
    QStringList calls;
    int readEnd = -1;

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        calls << QStringList{what, who, why, mode}.join(u'|');
        int ends[2];
        if (::pipe(ends) != 0) return {};
        readEnd = ends[0];
        // The descriptor object keeps its own copy; ours goes once the answer is out.
        QDBusUnixFileDescriptor writeEnd(ends[1]);
        ::close(ends[1]);
        return writeEnd;
    }
};

// True once every copy of the pipe's write end is closed.
bool hungUp(int readEnd) {
    pollfd p{readEnd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLIN));
}

bool waitFor(const std::function<bool()>& test) {
    QDeadlineTimer deadline(30000);
    while (!test()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed (scripts/install-deps installs it)";
        ASSERT_TRUE(dir.isValid());
        QFile config(dir.filePath(QStringLiteral("bus.conf")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=" +
                     dir.path().toUtf8() +
                     "</listen><auth>EXTERNAL</auth>"
                     "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        bus.setProgram(daemon);
        bus.setArguments({QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                          QStringLiteral("--print-address=1")});
        bus.start();
        ASSERT_TRUE(bus.waitForStarted(30000));
        QDeadlineTimer deadline(30000);
        while (!address.contains('\n') && !deadline.hasExpired()) {
            bus.waitForReadyRead(100);
            address += bus.readAllStandardOutput();
        }
        address = address.trimmed();
        ASSERT_FALSE(address.isEmpty()) << bus.readAllStandardError().toStdString();

        QDBusConnection service = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("hv-logind"));
        ASSERT_TRUE(service.isConnected());
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.login1")));
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("hv-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("hv-logind"));
        if (bus.state() != QProcess::NotRunning) {
            bus.terminate();
            if (!bus.waitForFinished(10000)) bus.kill();
        }
    }
    QDBusConnection client() {
        return QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("hv-client"));
    }

    QTemporaryDir dir;
    QProcess bus;
    QByteArray address;
    FakeLogind logind;
};

} // namespace

TEST_F(PrivateBus, TheLockHoldsUntilItIsLetGo) {
    const QDBusConnection connection = client();
    ASSERT_TRUE(connection.isConnected());
    const std::unique_ptr<SleepLockService> service = SleepLocks::makeLogindService(connection);
    QStringList failures;
    std::unique_ptr<SleepLock> lock =
        service->take(QStringLiteral("idle:sleep"), QStringLiteral("Harvelon"), QStringLiteral("crawl"),
                      [&](const QString& why) { failures << why; });
    ASSERT_TRUE(waitFor([&] { return logind.readEnd >= 0; })) << "logind was asked";
    EXPECT_EQ(logind.calls, QStringList{QStringLiteral("idle:sleep|Harvelon|crawl|block")});
    // The answer reaches the client, which keeps its end: the lock holds.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(hungUp(logind.readEnd));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u' ').toStdString();

    lock.reset();
    EXPECT_TRUE(waitFor([&] { return hungUp(logind.readEnd); })) << "letting go closes the client's end";
}

TEST_F(PrivateBus, ABusWithoutLogindRefusesAndSaysWhy) {
    QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("hv-logind"))
        .unregisterService(QStringLiteral("org.freedesktop.login1"));
    const QDBusConnection connection = client();
    const std::unique_ptr<SleepLockService> service = SleepLocks::makeLogindService(connection);
    QStringList failures;
    std::unique_ptr<SleepLock> lock =
        service->take(QStringLiteral("idle:sleep"), QStringLiteral("Harvelon"), QStringLiteral("crawl"),
                      [&](const QString& why) { failures << why; });
    ASSERT_TRUE(waitFor([&] { return !failures.isEmpty(); }));
    EXPECT_EQ(failures.size(), 1);
    EXPECT_TRUE(logind.calls.isEmpty());
}

#include "SleepLockBusTest.moc"
