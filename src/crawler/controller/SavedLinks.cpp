#include "crawler/controller/SavedLinks.h"

#include "crawler/content/Relink.h"
#include "crawler/content/WebAddress.h"
#include "crawler/worker/FolderWalk.h"
#include "crawler/worker/PartFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace SavedLinks {

// ---- The account, on the window's thread -------------------------------------------------------------------

namespace {

// Whether file was saved from savedFrom under its plain name.
bool plainlyNamed(const QString& savedFrom, const QString& file) {
    const QString plain =
        WebAddress::fitName(WebAddress::withoutControls(WebAddress::plainName(WebAddress::pathOf(savedFrom))));
    return file.size() > plain.size() && file.endsWith(plain) && file[file.size() - plain.size() - 1] == u'/';
}

} // namespace

Ledger::Entry& Ledger::entryFor(const QString& savedFrom) {
    auto found = m_entries.find(Key(savedFrom));
    // A copy of its own, at its own size: the text may be another's (a page's list), or have room to spare.
    if (found == m_entries.end()) found = m_entries.insert(Key(QString(savedFrom.constData(), savedFrom.size())), Entry());
    return *found;
}

void Ledger::saved(const QString& savedFrom, const QString& file) {
    const std::lock_guard<std::mutex> hold(m_lock);
    Entry& entry = entryFor(savedFrom);
    entry.state = Entry::State::Saved;
    entry.file = file;
    entry.plain = plainlyNamed(savedFrom, file);
    if (m_ended.remove(savedFrom)) m_endedChanged = true;
    // Saved where the pages' paths lead: they are right as written, and wait no longer.
    if (!entry.waiters || entry.waiters->expected != file) return;
    std::vector<quint32>().swap(entry.waiters->onPath);
    if (entry.waiters->onWeb.empty()) entry.waiters.reset();
}

void Ledger::moved(const QString& savedFrom, const QString& movedTo) {
    const std::lock_guard<std::mutex> hold(m_lock);
    if (savedFrom == movedTo) return;
    Entry& entry = entryFor(savedFrom);
    if (entry.state == Entry::State::Saved) return;
    entry.state = Entry::State::Moved;
    entry.file = movedTo;
    if (m_ended.remove(savedFrom)) m_endedChanged = true;
}

void Ledger::ended(const QString& savedFrom) {
    const std::lock_guard<std::mutex> hold(m_lock);
    const auto known = m_entries.constFind(savedFrom);
    if (known != m_entries.constEnd() && known->state != Entry::State::Pending) return;
    entryFor(savedFrom).state = Entry::State::Ended;
    m_ended.insert(savedFrom);
    m_endedChanged = true;
}

std::shared_ptr<const QSet<QString>> Ledger::endedFiles() {
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_endedChanged && (m_ended.size() < 256 || !m_endedSharedAge.isValid() || m_endedSharedAge.hasExpired(100))) {
        // Shares the set's text until the next row ends, which then copies it.
        m_endedShared = std::make_shared<const QSet<QString>>(m_ended);
        m_endedChanged = false;
        m_endedSharedAge.start();
    }
    return m_endedShared;
}

QString Ledger::savedFile(QString from) const {
    // A chain of redirects is as long as the crawl lets it be; a loop ends here all the same.
    for (int hop = 0; hop <= 32; ++hop) {
        const auto entry = m_entries.constFind(from);
        if (entry == m_entries.constEnd()) break;
        if (entry->state == Entry::State::Saved) return entry->file;
        if (entry->state != Entry::State::Moved) break;
        from = entry->file;
    }
    return QString();
}

UnsureLinks::Fate Ledger::fateOf(const QString& savedFrom) const {
    const std::lock_guard<std::mutex> hold(m_lock);
    return fateOfLocked(savedFrom);
}

UnsureLinks::Fate Ledger::fateOfLocked(const QString& savedFrom) const {
    using Kind = UnsureLinks::Fate::Kind;
    const auto entry = m_entries.constFind(savedFrom);
    if (entry == m_entries.constEnd()) return {};
    switch (entry->state) {
    case Entry::State::Saved:
        return {Kind::Saved, entry->file, true, entry->plain};
    case Entry::State::Moved: {
        const QString file = savedFile(entry->file);
        if (!file.isEmpty()) return {Kind::Saved, file, false, false};
        return {};
    }
    case Entry::State::Ended:
        return {Kind::Ended, {}, false, false};
    case Entry::State::Pending:
        break;
    }
    return {};
}

bool Ledger::waitOn(Entry& entry, const QString& folder, const Relink::UnsureList& told, qsizetype value,
                    quint32 page, bool web) {
    if (!entry.waiters) {
        // Where its paths lead is the same file from every page: worked out once.
        entry.waiters = std::make_shared<Waiters>();
        entry.waiters->expected = Relink::fileNamed(folder, told.written(value));
        entry.waiters->expected.squeeze();
        entry.waiters->fallback = told.fallback(value).toByteArray();
    }
    Waiters& waiters = *entry.waiters;
    // Saved meanwhile where the path leads (between the page's settling and now): nothing to wait on.
    if (!web && entry.state == Entry::State::Saved && entry.file == waiters.expected) {
        if (waiters.onPath.empty() && waiters.onWeb.empty()) entry.waiters.reset();
        return false;
    }
    std::vector<quint32>& pages = web ? waiters.onWeb : waiters.onPath;
    if (pages.empty() || pages.back() != page) pages.push_back(page);
    return true;
}

quint32 Ledger::fatesOf(const Relink::UnsureList& told, const QString& folder,
                        std::vector<UnsureLinks::Fate>& fates) {
    using Kind = UnsureLinks::Fate::Kind;
    fates.clear();
    fates.reserve(size_t(told.size()));
    const std::lock_guard<std::mutex> hold(m_lock);
    quint32 page = kNoPage;
    for (qsizetype i = 0; i < told.size(); ++i) {
        auto entry = m_entries.find(Key(told.savedFromText(i)));
        if (entry != m_entries.end() && entry->state == Entry::State::Saved && entry->plain && told.named(i) &&
            !told.web(i)) {
            // Where the value leads already: the save needs no more than that (see UnsureLinks.h).
            fates.push_back({Kind::Saved, QString(), true, true});
            continue;
        }
        if (entry != m_entries.end() && entry->state != Entry::State::Pending) {
            fates.push_back(fateOfLocked(entry.key().text));
            continue;
        }
        // Still to come: a path waits on it as it stands, from now on.
        UnsureLinks::Fate fate;
        if (!told.web(i) && !told.written(i).isEmpty()) {
            if (page == kNoPage) {
                page = m_pageBase + quint32(m_pages.size());
                m_pages.emplace_back();
            }
            Entry& waited = entry != m_entries.end() ? *entry : entryFor(told.savedFromText(i));
            fate.waits = waitOn(waited, folder, told, i, page, false);
        }
        fates.push_back(fate);
    }
    return page;
}

void Ledger::pageSaved(quint32 page, const QString& path, const UnsureLinks::Waiting& waiting) {
    const std::lock_guard<std::mutex> hold(m_lock);
    // A number from before the account last started anew is no longer this account's.
    const bool numbered = page != kNoPage && page >= m_pageBase && page - m_pageBase < m_pages.size();
    const quint32 number = numbered ? page : m_pageBase + quint32(m_pages.size());
    const QString folder = path.left(path.lastIndexOf(u'/'));
    const Relink::UnsureList& told = waiting.told;
    bool kept = false;
    for (const UnsureLinks::Waiting::Value& w : waiting.values)
        // Looked up in the page's own text; the account keeps a copy only of an address new to it.
        kept = waitOn(entryFor(told.savedFromText(w.told)), folder, told, w.told, number, w.web) || kept;
    if (numbered)
        m_pages[page - m_pageBase] = path;
    else if (kept)
        m_pages.push_back(path);
}

Work Ledger::takeWork() {
    const std::lock_guard<std::mutex> hold(m_lock);
    auto changes = std::make_shared<std::vector<Change>>();
    // Each page's changes, found target by target.
    std::vector<std::pair<quint32, quint32>> marks;
    for (auto entry = m_entries.cbegin(); entry != m_entries.cend(); ++entry) {
        if (!entry->waiters) continue;
        const Waiters& waiters = *entry->waiters;
        const QString file = savedFile(entry.key().text);
        // Saved from the address itself where the paths lead.
        const bool pathsRight = entry->state == Entry::State::Saved && entry->file == waiters.expected;
        const auto mark = [&](const std::vector<quint32>& pages, bool fromWeb) {
            if (pages.empty()) return;
            const auto change = quint32(changes->size());
            changes->push_back({waiters.expected, waiters.fallback, file, fromWeb});
            for (const quint32 page : pages)
                marks.emplace_back(page, change);
        };
        if (!pathsRight) mark(waiters.onPath, false);
        if (!file.isEmpty()) mark(waiters.onWeb, true);
    }
    std::sort(marks.begin(), marks.end());
    // A file two rows saved is one page to write.
    QHash<QString, size_t> byPath;
    Work work;
    for (const auto& [page, change] : marks) {
        const QString& path = m_pages[page - m_pageBase];
        // Its save failed, or is not done: there is no page to write again.
        if (path.isEmpty()) continue;
        auto at = byPath.constFind(path);
        if (at == byPath.constEnd()) {
            at = byPath.insert(path, work.pages.size());
            work.pages.push_back({path, {}});
        }
        work.pages[*at].changes.push_back(change);
    }
    work.changes = std::move(changes);
    clearLocked();
    return work;
}

void Ledger::clear() {
    const std::lock_guard<std::mutex> hold(m_lock);
    clearLocked();
}

void Ledger::clearLocked() {
    m_pageBase += quint32(m_pages.size());
    m_entries.clear();
    m_ended.clear();
    m_endedShared.reset();
    m_endedChanged = false;
    std::vector<QString>().swap(m_pages);
}

qsizetype Ledger::waitingLinks() const {
    const std::lock_guard<std::mutex> hold(m_lock);
    qsizetype n = 0;
    for (const Entry& entry : m_entries)
        if (entry.waiters) n += qsizetype(entry.waiters->onPath.size() + entry.waiters->onWeb.size());
    return n;
}

// ---- The pages written again, on the disk pool -------------------------------------------------------------

namespace {

// Whether each file is there, asked of the disk once for a batch of pages: they link the same files over
// and over.
class Presence {
public:
    bool has(const QString& path) {
        if (path.isEmpty()) return false;
        const auto known = m_known.constFind(path);
        if (known != m_known.constEnd()) return *known;
        const bool there = QFileInfo::exists(path);
        m_known.insert(path, there);
        return there;
    }

private:
    QHash<QString, bool> m_known;
};

// The folder of the page written last, kept open for the next: a site's pages lie in few folders, and
// each walk from the top costs a call to the system per folder of the way.
struct LastFolder {
    QString path;
    FolderHandle handle;
};

bool sameFile(const struct stat& a, const struct stat& b) {
    return S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The page name in folder, read whole: a regular file only (a link is not followed, and nothing else is
// waited on), with what the system knew of it when it was read.
std::optional<QByteArray> readPage(const FolderHandle& folder, const QByteArray& name, struct stat& st) {
    const int fd = ::openat(folder.fd(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    QByteArray bytes;
    bool whole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (whole) {
        bytes.resize(qsizetype(st.st_size));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += n;
        }
        whole = got == bytes.size();
    }
    ::close(fd);
    if (!whole) return std::nullopt;
    return bytes;
}

// Writes text over the page name in folder, read as st: into a new file beside it, renamed over the page
// only while the page is still that regular file. The page keeps its time of change and its permissions.
// A page written anew meanwhile (a crawl begun since saves it again), or swapped for anything else, is left
// as it is.
bool writePage(FolderHandle folder, const QString& folderPath, const QByteArray& name, const QByteArray& text,
               const struct stat& st) {
    struct stat now {};
    const auto still = [&](const FolderHandle& in) {
        return FolderWalk::lookAt(in, name, &now) == 0 && sameFile(st, now);
    };
    if (!still(folder)) return false;
    PartFile file(std::move(folder), folderPath);
    if (!file.create() || file.write(text) != text.size() || !file.flush()) return false;
    ::fchmodat(file.folder().fd(), file.name().constData(), st.st_mode & 07777, 0);
    file.setModificationTime(QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 +
                                                            st.st_mtim.tv_nsec / 1000000));
    if (!still(file.folder())) return false;
    return file.renameTo(QFile::decodeName(name), true);
}

// Whether a browser reads a value as a path of the disk relative to its page.
bool readsAsRelativePath(QByteArrayView bare) {
    return !bare.isEmpty() && !bare.startsWith('/') && !bare.startsWith('#') && !bare.startsWith('?') &&
           WebAddress::schemeLength(bare) == 0;
}

bool fixPage(const PageFix& fix, const std::vector<Change>& changes, Presence& presence, LastFolder& last) {
    const qsizetype slash = fix.path.lastIndexOf(u'/');
    if (slash <= 0) return false;
    const QString folderPath = fix.path.left(slash);
    const QByteArray name = QFile::encodeName(fix.path.mid(slash + 1));
    if (last.path != folderPath || !last.handle.isOpen()) {
        last.handle = FolderWalk::openCanonical(folderPath, nullptr);
        last.path = folderPath;
    }
    if (!last.handle.isOpen()) return false;
    struct stat st {};
    const std::optional<QByteArray> bytes = readPage(last.handle, name, st);
    if (!bytes) return false;

    QHash<QString, const Change*> byPath;
    QHash<QByteArray, const Change*> byAddress;
    for (const quint32 at : fix.changes) {
        const Change& change = changes[at];
        if (change.fromWeb)
            byAddress.insert(change.fallback, &change);
        else
            byPath.insert(change.expected, &change);
    }
    const QDir folder(folderPath);
    const auto linkTo = [&](const QString& file) { return Relink::pathLink(folder.relativeFilePath(file)); };
    const auto newText = [&](QByteArrayView bare) -> std::optional<QByteArray> {
        if (!byAddress.isEmpty()) {
            const auto web = byAddress.constFind(bare.toByteArray());
            if (web != byAddress.constEnd()) {
                if (!presence.has((*web)->file)) return std::nullopt;
                return linkTo((*web)->file);
            }
        }
        if (byPath.isEmpty() || !readsAsRelativePath(bare)) return std::nullopt;
        const auto path = byPath.constFind(Relink::fileNamed(folderPath, bare));
        if (path == byPath.constEnd()) return std::nullopt;
        const Change& change = **path;
        // A file lies where the value leads (this crawl's, under the rule for existing files, or an
        // earlier one's): the path stays.
        if (presence.has(change.expected)) return std::nullopt;
        if (presence.has(change.file)) return linkTo(change.file);
        return change.fallback.isEmpty() ? std::nullopt : std::optional<QByteArray>(change.fallback);
    };
    const auto fresh = [&](QByteArrayView bare) {
        std::optional<QByteArray> text = newText(bare);
        return text && *text != bare ? text : std::nullopt;
    };
    const std::optional<QByteArray> out = Relink::replaceValues(*bytes, fresh);
    return out && writePage(last.handle.duplicate(), folderPath, name, *out, st);
}

} // namespace

int fixPages(const std::vector<PageFix>& pages, const std::vector<Change>& changes) {
    Presence presence;
    LastFolder last;
    int written = 0;
    for (const PageFix& page : pages)
        if (fixPage(page, changes, presence, last)) ++written;
    return written;
}

} // namespace SavedLinks
