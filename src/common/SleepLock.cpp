#include "common/SleepLock.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

namespace {

class LogindLock : public SleepLock {
public:
    ~LogindLock() override {
        // A request still under way is dropped; a grant that arrives later is closed with its reply.
        delete watcher;
    }
    QDBusPendingCallWatcher* watcher = nullptr;
    QDBusUnixFileDescriptor descriptor; // closing it releases the lock
};

class LogindService : public SleepLockService {
public:
    // The bus is looked up for each lock: a connection kept in a static would outlive the bus's own
    // bookkeeping at exit.
    explicit LogindService(std::function<QDBusConnection()> bus) : m_bus(std::move(bus)) {}

    std::unique_ptr<SleepLock> take(const QString& what, const QString& who, const QString& why,
                                    std::function<void(const QString&)> failed) override {
        auto lock = std::make_unique<LogindLock>();
        QDBusConnection bus = m_bus();
        if (!bus.isConnected()) {
            const QString reason = bus.lastError().message();
            if (failed) failed(reason.isEmpty() ? QStringLiteral("no system bus") : reason);
            return lock;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        call << what << who << why << QStringLiteral("block");
        // Asked without waiting: the window stays responsive whatever the bus does.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000));
        LogindLock* held = lock.get();
        held->watcher = watcher;
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [held, watcher, failed] {
            const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
            if (reply.isError() || !reply.value().isValid()) {
                if (failed) failed(reply.isError() ? reply.error().message() : QStringLiteral("no lock handed out"));
            } else {
                held->descriptor = reply.value();
            }
            held->watcher = nullptr;
            watcher->deleteLater();
        });
        return lock;
    }

private:
    std::function<QDBusConnection()> m_bus;
};

SleepLockService*& serviceOverride() {
    static SleepLockService* s = nullptr;
    return s;
}

} // namespace

namespace SleepLocks {

SleepLockService& service() {
    if (serviceOverride()) return *serviceOverride();
    // Never destroyed: locks may be let go while the process ends.
    static auto* logind = new LogindService([] { return QDBusConnection::systemBus(); });
    return *logind;
}

void setService(SleepLockService* service) {
    serviceOverride() = service;
}

std::unique_ptr<SleepLockService> makeLogindService(const QDBusConnection& bus) {
    return std::make_unique<LogindService>([bus] { return bus; });
}

} // namespace SleepLocks
