#pragma once
// Keeping the machine from idling into sleep while a crawl runs. On Linux this is a systemd-logind
// inhibitor lock taken over the system bus (Manager.Inhibit with the kinds "idle:sleep", mode "block"):
// logind keeps the lock while the file descriptor it hands out stays open. Without a system bus or
// logind there is no lock, and the crawl goes on all the same.

#include <QDBusConnection>
#include <QString>

#include <functional>
#include <memory>

// A lock, held (once granted) until the object is destroyed.
class SleepLock {
public:
    virtual ~SleepLock() = default;
};

class SleepLockService {
public:
    virtual ~SleepLockService() = default;
    // Asks for a lock of the given kinds. The answer may come later: failed runs at most once, with the
    // reason, when none is granted. The returned object holds the lock once granted and lets it go when
    // destroyed, also when the grant arrives only after that.
    virtual std::unique_ptr<SleepLock> take(const QString& what, const QString& who, const QString& why,
                                            std::function<void(const QString& reason)> failed) = 0;
};

namespace SleepLocks {

// The service in use: logind's on the system bus unless a test installed another.
SleepLockService& service();
// Replaces the service (for tests; nullptr restores logind's). Not owned.
void setService(SleepLockService* service);
// logind's service on the given bus.
std::unique_ptr<SleepLockService> makeLogindService(const QDBusConnection& bus);

} // namespace SleepLocks
