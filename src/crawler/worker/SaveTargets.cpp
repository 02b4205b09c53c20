#include "crawler/worker/SaveTargets.h"

#include "common/Texts.h"
#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/CrawlSettings.h"
#include "crawler/worker/FolderWalk.h"
#include "crawler/worker/SizeRule.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace {

QString bracketed(const QString& text) {
    return QStringLiteral("[") + text + QStringLiteral("]");
}

constexpr qsizetype kMaxFolderNames = 50000; // in one folder; a larger one is not kept
constexpr qsizetype kMaxKeptNames = 200000;  // in all; past it, everything is read again
constexpr qsizetype kMaxKeptFolders = 4096;
// A name's beginning longer than this may be cut to fit the name limit: not looked up.
constexpr qsizetype kMaxStartBytes = 180;

std::atomic<quint64> readClock{0};

QByteArray foldedName(const QString& name) {
    return QFile::encodeName(name.toCaseFolded());
}

QString folderOf(const QString& target) {
    return target.left(target.lastIndexOf(u'/'));
}

QString leafOf(const QString& target) {
    return target.mid(target.lastIndexOf(u'/') + 1);
}

struct ReadNames {
    bool whole = true; // false: unreadable or too large to keep
    std::set<QByteArray> names;
};

// A folder's names as they are now, on the disk pool. A folder that is not there holds nothing.
ReadNames readFolder(const QString& folder) {
    ReadNames read;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        read.whole = errno == ENOENT || errno == ENOTDIR;
        return read;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..") continue;
        if (qsizetype(read.names.size()) >= kMaxFolderNames) break;
        read.names.insert(foldedName(QFile::decodeName(raw)));
        errno = 0;
    }
    if (errno != 0 || qsizetype(read.names.size()) >= kMaxFolderNames) {
        read.whole = false;
        read.names.clear();
    }
    ::closedir(dir);
    return read;
}

} // namespace

struct SaveTargets::Folder {
    quint64 readAt = 0;
    Listing state = Listing::Reading;
    std::set<QByteArray> names; // Listed: the folder's; Reading: those the crawl's saves took meanwhile
};

SaveTargets::SaveTargets(CrawlEngine& engine)
    : m_engine(engine), m_home(QThread::currentThread()), m_self(std::make_shared<SaveTargets*>(this)) {}

SaveTargets::~SaveTargets() = default;

void SaveTargets::checkHome() const {
    // Checked in every build: the sets here are unguarded, and a use from another thread would corrupt
    // them where no test would see it.
    if (QThread::currentThread() != m_home) qFatal("SaveTargets used off the thread that made the engine");
}

// ---- The answer ----

SaveTargets::Verdict SaveTargets::judge(const CrawlSettings& s, const FileThere& there,
                                        const QDateTime& remoteModified, std::optional<qint64> length) {
    Verdict verdict;
    switch (s.Prefs_FileHandling) {
    case 1:
        // Without a date on either side the rule cannot tell which is newer: the file is written.
        if (there.exists && remoteModified.isValid() && there.modified.isValid() &&
            remoteModified.toSecsSinceEpoch() <= there.modified.toSecsSinceEpoch())
            return {false, bracketed(Multilingua::kOlder())};
        break;
    case 3:
        if (there.exists) return {false, bracketed(Multilingua::kExists())};
        break;
    default:
        break;
    }
    if (length) {
        const SizeRules::Verdict size = SizeRules(s).verdict(*length);
        verdict = {size.pass, size.note};
    }
    return verdict;
}

SaveTargets::FileThere SaveTargets::lookAt(const FolderHandle& folder, const QString& name) {
    struct stat st;
    const bool seen = FolderWalk::lookAt(folder, QFile::encodeName(name), &st) == 0;
    return lookAt(folder, name, seen ? &st : nullptr);
}

SaveTargets::FileThere SaveTargets::lookAt(const FolderHandle& folder, const QString& name,
                                           const struct stat* seen) {
    if (!seen) return {};
    FileThere there{true, {}};
    struct stat st = *seen;
    // The date of what a link leads to, as the file would be read; a link leading nowhere has none.
    if (S_ISLNK(st.st_mode) && ::fstatat(folder.fd(), QFile::encodeName(name).constData(), &st, 0) != 0)
        return there;
    there.modified = QDateTime::fromSecsSinceEpoch(qint64(st.st_mtim.tv_sec));
    return there;
}

bool SaveTargets::mayKeepFile(const CrawlSettings& s) {
    return s.Prefs_FileHandling == 1 || s.Prefs_FileHandling == 3;
}

bool SaveTargets::takesFreeName(const CrawlSettings& s) {
    return s.Prefs_FileHandling == 2;
}

bool SaveTargets::replacesAtRename(const CrawlSettings& s, bool sawFile) {
    switch (s.Prefs_FileHandling) {
    case 0:
        return true;
    case 1:
        return sawFile;
    default:
        return false; // "retrieve and rename" takes a free name, "just skip it" keeps any file
    }
}

bool SaveTargets::sizeRulesOn(const CrawlSettings& s) {
    return SizeRules(s).on();
}

qint64 SaveTargets::sizeBound(const CrawlSettings& s) {
    return SizeRules(s).most();
}

SaveTargets::Verdict SaveTargets::sizeSoFar(const CrawlSettings& s, qint64 bytes) {
    const SizeRules::Verdict size = SizeRules(s).verdictSoFar(bytes);
    return {size.pass, size.note};
}

// ---- The crawl's own targets ----

void SaveTargets::onTheWay(const QString& target, const QDateTime& modified) {
    checkHome();
    Pending& p = m_pending[target];
    ++p.count;
    p.modified = modified;
}

void SaveTargets::arrived(const QString& target) {
    checkHome();
    const auto it = m_pending.find(target);
    if (it != m_pending.end() && --it->count <= 0) m_pending.erase(it);
}

SaveTargets::FileThere SaveTargets::pending(const QString& target) const {
    checkHome();
    const auto it = m_pending.constFind(target);
    if (it == m_pending.constEnd()) return {};
    return {true, it->modified};
}

void SaveTargets::noteTaken(const QString& target) {
    checkHome();
    const auto it = m_folders.find(folderOf(target));
    if (it == m_folders.end() || (*it)->state == Listing::Unlisted) return;
    if (!(*it)->names.insert(foldedName(leafOf(target))).second) return;
    // Past the bound everything is read again, this name with the rest.
    if ((*it)->state == Listing::Listed && ++m_names > kMaxKeptNames) {
        m_folders.clear();
        m_names = 0;
    }
}

// ---- The folders' names ----

quint64 SaveTargets::crawlClock() {
    return ++readClock;
}

SaveTargets::Listing SaveTargets::listing(const QString& folder, quint64 since) {
    checkHome();
    auto it = m_folders.find(folder);
    if (it != m_folders.end() && (*it)->readAt >= since) return (*it)->state;
    if (it != m_folders.end()) {
        if ((*it)->state == Listing::Listed) m_names -= qsizetype((*it)->names.size());
        m_folders.erase(it);
    }
    if (m_folders.size() >= kMaxKeptFolders) {
        m_folders.clear();
        m_names = 0;
    }
    auto entry = std::make_shared<Folder>();
    entry->readAt = ++readClock;
    m_folders.insert(folder, entry);
    const quint64 readAt = entry->readAt;
    const std::weak_ptr<SaveTargets*> self = m_self;
    const bool queued = m_engine.queueDisk([folder, readAt, self] {
        auto read = std::make_shared<ReadNames>(readFolder(folder));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [folder, readAt, self, read] {
                if (const auto targets = self.lock())
                    (*targets)->namesRead(folder, readAt, read->whole, std::move(read->names));
            },
            Qt::QueuedConnection);
    });
    // The crawl's threads are shutting down: its names are looked for on the disk.
    if (!queued) entry->state = Listing::Unlisted;
    return entry->state;
}

void SaveTargets::namesRead(const QString& folder, quint64 readAt, bool whole, std::set<QByteArray> names) {
    checkHome();
    const auto it = m_folders.find(folder);
    // Read for a crawl that has asked again since, or forgotten: a later read answers.
    if (it == m_folders.end() || (*it)->readAt != readAt || (*it)->state != Listing::Reading) return;
    const std::shared_ptr<Folder> entry = *it;
    if (!whole) {
        entry->state = Listing::Unlisted;
        entry->names.clear();
        return;
    }
    // The names the crawl's saves took while the folder was read, and those of the files on their way.
    names.merge(entry->names);
    for (auto p = m_pending.cbegin(); p != m_pending.cend(); ++p)
        if (folderOf(p.key()) == folder) names.insert(foldedName(leafOf(p.key())));
    if (m_names + qsizetype(names.size()) > kMaxKeptNames) {
        // Past the bound everything else is read again.
        m_folders.clear();
        m_names = 0;
        m_folders.insert(folder, entry);
    }
    m_names += qsizetype(names.size());
    entry->names = std::move(names);
    entry->state = Listing::Listed;
}

bool SaveTargets::mayHoldNameFrom(const QString& folder, const QString& start) const {
    checkHome();
    const auto it = m_folders.constFind(folder);
    if (it == m_folders.constEnd() || (*it)->state != Listing::Listed ||
        QFile::encodeName(start).size() > kMaxStartBytes)
        return true;
    const QByteArray key = foldedName(start);
    const auto found = (*it)->names.lower_bound(key);
    return found != (*it)->names.end() && found->startsWith(key);
}

bool SaveTargets::holds(const QString& folder, const QString& name) const {
    checkHome();
    const auto it = m_folders.constFind(folder);
    if (it == m_folders.constEnd() || (*it)->state != Listing::Listed) return true;
    return (*it)->names.contains(foldedName(name));
}
