#include "crawler/worker/PartFileSweep.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

// The held paths and how often each is held. A sweep decides on a file and removes it under the same
// lock a writer takes before it makes its file, so no file can be made between the two. Both outlive
// every file: a file may go while the program's statics are being torn down.
std::mutex& heldLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
QHash<QString, int>& held() {
    static auto* paths = new QHash<QString, int>;
    return *paths;
}

// Removes path when it is a file nobody holds and no process has open for writing. Called with the lock
// held.
bool removeIfStale(const QString& path) {
    if (held().contains(path)) return false;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool stale = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // A writer in another process keeps its lock until it closes its file.
    if (stale && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) stale = false;
    const bool removed = stale && ::unlink(native.constData()) == 0;
    ::close(fd);
    return removed;
}

} // namespace

QString PartFileSweep::partFileName(const QString& randomPart) {
    return QStringLiteral(".harvelon-") + randomPart + QStringLiteral(".part");
}

bool PartFileSweep::isPartFileName(const QString& name) {
    static constexpr qsizetype kRandom = 6;
    const QLatin1String head(".harvelon-"), tail(".part");
    if (name.size() != head.size() + kRandom + tail.size() || !name.startsWith(head) || !name.endsWith(tail))
        return false;
    for (qsizetype i = head.size(); i < head.size() + kRandom; ++i) {
        const char16_t c = name[i].unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) return false;
    }
    return true;
}

void PartFileSweep::hold(const QString& path) {
    std::lock_guard<std::mutex> guard(heldLock());
    ++held()[path];
}

void PartFileSweep::release(const QString& path) {
    std::lock_guard<std::mutex> guard(heldLock());
    const auto it = held().find(path);
    if (it != held().end() && --it.value() <= 0) held().erase(it);
}

int PartFileSweep::sweep(const QString& folder, const std::function<bool()>& goOn) {
    if (folder.isEmpty()) return 0;
    int removed = 0;
    QDirIterator it(folder, {QStringLiteral(".harvelon-*.part")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext() && (!goOn || goOn())) {
        const QString path = it.next();
        if (!isPartFileName(it.fileName())) continue;
        std::lock_guard<std::mutex> guard(heldLock());
        if (removeIfStale(path)) ++removed;
    }
    return removed;
}
