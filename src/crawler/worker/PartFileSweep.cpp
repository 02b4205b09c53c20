#include "crawler/worker/PartFileSweep.h"

#include "crawler/worker/FolderWalk.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>

#include <dirent.h>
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

// Removes name in folder (whose path is path) when it is a file nobody holds and no process has open for
// writing. Called with the lock held.
bool removeIfStale(const FolderHandle& folder, const QByteArray& name, const QString& path) {
    if (held().contains(path)) return false;
    const int fd = ::openat(folder.fd(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool stale = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // A writer in another process keeps its lock until it closes its file.
    if (stale && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) stale = false;
    const bool removed = stale && ::unlinkat(folder.fd(), name.constData(), 0) == 0;
    ::close(fd);
    return removed;
}

// The part files in folder and below it, each folder opened from the one above without following a
// link, so a folder swapped for a link meanwhile leads nowhere.
void sweepFolder(const FolderHandle& folder, const QString& path, const std::function<bool()>& goOn,
                 int& removed) {
    FolderHandle listing = folder.duplicate();
    DIR* dir = listing.isOpen() ? ::fdopendir(listing.fd()) : nullptr;
    if (!dir) return;
    listing.release(); // the listing owns it now
    QList<QByteArray> below;
    while (const dirent* entry = ::readdir(dir)) {
        if (goOn && !goOn()) break;
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) below.append(name);
        if (entry->d_type == DT_DIR || !PartFileSweep::isPartFileName(QFile::decodeName(name))) continue;
        std::lock_guard<std::mutex> guard(heldLock());
        if (removeIfStale(folder, name, path + u'/' + QFile::decodeName(name))) ++removed;
    }
    ::closedir(dir);
    for (const QByteArray& name : std::as_const(below)) {
        if (goOn && !goOn()) return;
        const QString sub = path + u'/' + QFile::decodeName(name);
        // A name that is no folder (or a link) is not opened.
        const FolderHandle next = FolderWalk::walk(folder, path, {QFile::decodeName(name)}, false, nullptr);
        if (next.isOpen()) sweepFolder(next, sub, goOn, removed);
    }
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
    const FolderHandle top = FolderWalk::open(folder, {}, false, nullptr);
    if (top.isOpen()) sweepFolder(top, QDir::cleanPath(folder), goOn, removed);
    return removed;
}
