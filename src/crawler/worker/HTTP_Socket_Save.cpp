// Saving files: the address of a fetched file becomes a place in the download folder (the site's folder
// hierarchy, or one folder per host) and a file name completed with the extension of its type. Every
// part of the path comes from the server, so each is cleaned on its own and the result must lie inside
// the download folder.
//
// A save runs in three steps. The plan (PlanSave) works from the address, its type and the settings
// alone: whether the file is saved, its name and its folders; its way (WayOfSave) is that as text. The
// execution is the caller's choice (SaveMode): a probe, which only names the file and its way; or a write,
// whose steps on the disk (finishFile) run on the engine's disk pool while the worker keeps its row
// (SaveThen), or at once for a caller that waits. Those steps walk from the download folder to the file's
// folder without following a link (FolderWalk), so a folder swapped for a link is never written through,
// and make, write and rename the file relative to the folder they opened. Whatever the header pass
// decided, the write itself asks SaveTargets::judge about what lies at the target just before it writes,
// and the rename replaces nothing the judge did not see: a file the rule keeps ("overwrite if newer",
// "just skip it") is never replaced, a page included, and the row shows the rule's note.
#include "crawler/worker/HTTP_Socket.h"

#include "common/DateTools.h"
#include "common/Failures.h"
#include "common/Texts.h"
#include "common/qvToolbox.h"
#include "crawler/content/PageLinks.h"
#include "crawler/content/Relink.h"
#include "crawler/content/WebAddress.h"
#include "crawler/content/WorkerText.h"
#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/FolderWalk.h"
#include "crawler/worker/HTTP_InterfaceHandler.h"
#include "crawler/worker/PartFile.h"
#include "crawler/worker/QueueColumn.h"
#include "crawler/worker/SaveTargets.h"
#include "settings/FileTypeMap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace wt = WorkerText;

namespace {

// A file-system failure on the way to the file: its description and the path it concerns.
struct WriteFailure {
    QString message;
    QString path;
    qint64 code = 0;
};
[[noreturn]] void fail(const QString& message, const QString& path, qint64 code = 0) {
    throw WriteFailure{message, path, code};
}

// The date a server's date text stands for, as a UTC time. Reading it means local-time conversions, each
// of which asks the system for its time zone again; a crawl meets the same few texts over and over.
QDateTime serverDate(const QString& text) {
    thread_local QHash<QString, QDateTime> known;
    const auto it = known.constFind(text);
    if (it != known.constEnd()) return it.value();
    // Texts come from servers: an odd one must not grow this without end.
    if (known.size() >= 256) known.clear();
    const QDateTime date = DateTools::StringToDate(text).toUTC();
    known.insert(text, date);
    return date;
}

// Whether canonical lies inside (or is) the canonical root.
bool inside(const QString& root, const QString& canonical) {
    return !canonical.isEmpty() && (canonical == root || canonical.startsWith(root + u'/'));
}

} // namespace

// What the disk thread needs to finish a file, and what the worker needs to go on afterwards.
struct HTTP_Socket::SaveJob {
    // Where, as planned: the download folder as given, the folders below it and the file's name (see
    // SaveWay); the rule for existing files may give the file another name on the disk thread.
    SaveWay way;
    QByteArray content;
    // A page's re-linked values whose files may never come (see UnsureLinks.h), and the crawl's account of
    // saved files (none: nothing known, nothing told): asked and settled before the page is written; those
    // still unsure then wait, told to the account once the page is in place.
    Relink::UnsureList links;
    std::shared_ptr<UnsureLinks::Account> account;
    quint32 page = UnsureLinks::Account::kNoPage; // its number in the account, where a value waits already
    UnsureLinks::Waiting waiting;
    // A body that arrived straight into its file beside the target: that file, written already.
    std::shared_ptr<PartFile> written;
    QDateTime modified;
    // The rules the save applies where it places the file, and what the crawl had on its way into the
    // same target when the job left (a file of the crawl counts as there as much as one on the disk).
    std::shared_ptr<const CrawlSettings> settings;
    SaveTargets::FileThere crawlsOwn;
    std::weak_ptr<SaveTargets*> targets;
    QString failure;   // met before the writing, if any
    quint64 since = 0; // the worker's run when the job left
    // Where job stands on the disk thread (the row's own stage is the worker's m_row.stage): the one
    // thing the worker and the disk thread share. Each side moves it on with one compare-and-swap, so
    // neither waits for the other: the disk thread renames only what it moved from Writing to Renaming,
    // and a worker gives up only what it moved from Queued or Writing to Dropped. A job given up before it
    // began makes nothing; one given up while written has its temporary file removed by the disk thread; one
    // whose rename had begun counts as in place.
    enum State : int { Queued, Writing, Renaming, Renamed, Dropped };
    std::atomic<int> state{Queued};
    // Moves the state from one of from to to; the state it was in.
    int advance(std::initializer_list<int> from, int to) {
        int now = state.load(std::memory_order_acquire);
        while (std::find(from.begin(), from.end(), now) != from.end())
            if (state.compare_exchange_weak(now, to, std::memory_order_acq_rel)) return now;
        return now;
    }
    // The file's path as the disk thread names it (the download folder's canonical path, the folders, the
    // name the rule gave); a worker that gives the job up after its rename began reports it.
    void name(const QString& path) {
        std::lock_guard<std::mutex> hold(lock);
        target = path;
    }
    QString named() const {
        std::lock_guard<std::mutex> hold(lock);
        return target.isEmpty() ? way.planned : target;
    }

private:
    mutable std::mutex lock;
    QString target;
};

struct HTTP_Socket::SaveOutcome {
    // Kept: the rule for existing files keeps what lies at the target (its note in message). Locked: the
    // download folder, or the file at the target, may not be written: nothing is, and nothing fails.
    enum class Kind { Saved, Kept, Locked, Failed, Dropped };
    Kind kind = Kind::Saved;
    QString message;
    QString path; // Saved, Kept: the target; Failed: where it failed
    qint64 code = 0;
};

namespace {

using Outcome = HTTP_Socket::SaveOutcome;
using Kind = HTTP_Socket::SaveOutcome::Kind;

Outcome failedOnTheWay(const FolderWalk::Failure& way) {
    return {Kind::Failed, way.message(), way.path, qint64(way.error)};
}

Outcome failedWith(int error, const QString& path) {
    return {Kind::Failed, QString::fromLocal8Bit(std::strerror(error)), path, qint64(error)};
}

// The names "retrieve and rename" tries in turn: the name, then "stem #1.ext", "stem #2.ext", ...
class NameTurns {
public:
    explicit NameTurns(const QString& name) {
        const QString ext = qvToolbox::File_GetExtension(name);
        const qsizetype dot = ext.isEmpty() ? -1 : wt::indexOf(name, u'.' + ext);
        m_stem = dot < 0 ? name : name.left(dot);
        m_tail = ext.isEmpty() ? QString() : u'.' + ext;
    }
    QString at(qint64 k) const {
        return WebAddress::fitStem(m_stem, k == 0 ? m_tail : QStringLiteral(" #") + QString::number(k) + m_tail);
    }

private:
    QString m_stem;
    QString m_tail;
};

// The first of the turns from k on that no name in folder takes, into name; k is left at it. 0, or the
// system's error number where a name cannot be looked at (a folder that may not be searched).
int freeName(const FolderHandle& folder, const NameTurns& turns, qint64& k, QString& name) {
    for (;; ++k) {
        name = turns.at(k);
        const int error = FolderWalk::lookAt(folder, QFile::encodeName(name), nullptr);
        if (error == ENOENT) return 0;
        if (error != 0) return error;
    }
}

// The canonical path of the download folder opened from root. Asked of the kernel once per folder and
// disk thread: the same folder (its device and inode) opened from the same path again keeps it.
QString canonicalPathOf(const FolderHandle& folder, const QString& root) {
    struct Known {
        QString root;
        dev_t device = 0;
        ino_t inode = 0;
        QString canonical;
    };
    thread_local Known known;
    struct stat st;
    const bool seen = ::fstat(folder.fd(), &st) == 0;
    if (seen && !known.canonical.isEmpty() && known.root == root && known.device == st.st_dev &&
        known.inode == st.st_ino)
        return known.canonical;
    QString canonical = FolderWalk::pathOf(folder);
    if (canonical.isEmpty()) canonical = QFileInfo(root).canonicalFilePath();
    if (seen && !canonical.isEmpty()) known = {root, st.st_dev, st.st_ino, canonical};
    return canonical;
}

// The file's folder, walked from the download folder (made where missing, no link followed). Nothing
// open: outcome says why.
FolderHandle folderOf(const HTTP_Socket::SaveWay& way, QString& canonicalRoot, std::optional<Outcome>& outcome) {
    // 6. The download folder; a missing one is made (one level). One that may not be written saves nothing.
    FolderWalk::Failure failure;
    FolderHandle root = FolderWalk::open(way.root, {}, true, &failure);
    if (!root.isOpen()) {
        outcome = failedOnTheWay(failure);
        return {};
    }
    if (::faccessat(root.fd(), ".", W_OK, 0) != 0) {
        outcome = Outcome{Kind::Locked, {}, {}, 0};
        return {};
    }
    canonicalRoot = canonicalPathOf(root, way.root);
    if (canonicalRoot.isEmpty()) {
        outcome = failedWith(ENOENT, way.root);
        return {};
    }
    // 7. The target folder, one cleaned folder at a time.
    FolderHandle folder = FolderWalk::walk(root, canonicalRoot, way.folders, true, &failure);
    if (!folder.isOpen()) outcome = failedOnTheWay(failure);
    return folder;
}

// The page's unsure values, settled as far as the crawl knows their files (see UnsureLinks.h): one whose
// file was saved leads to it, one whose row ended without a file to its address on the web (a file at the
// path, this crawl's or an earlier one's, keeps the path); one written as its web address because this
// page does not ask for it leads to its file where it is on the disk already. The rest waits, as written.
void settleLinks(HTTP_Socket::SaveJob& job, const FolderHandle& folder, const QString& folderPath) {
    using Kind = UnsureLinks::Fate::Kind;
    // A path below the page's folder is looked for from its handle, as a browser would reach it.
    const QString below = folderPath + u'/';
    QHash<QString, bool> known;
    const auto there = [&](const QString& path) {
        if (path.isEmpty()) return false;
        const auto seen = known.constFind(path);
        if (seen != known.constEnd()) return *seen;
        bool found = false;
        if (!path.startsWith(below)) {
            found = QFileInfo::exists(path);
        } else {
            struct stat st;
            found = ::fstatat(folder.fd(), QFile::encodeName(path.sliced(below.size())).constData(), &st, 0) == 0;
        }
        known.insert(path, found);
        return found;
    };
    const Relink::UnsureList& told = job.links;
    job.waiting.told = told;
    std::vector<UnsureLinks::Fate> fates;
    if (job.account) job.page = job.account->fatesOf(told, folderPath, fates);
    QHash<QByteArray, QByteArray> fresh;
    QSet<QByteArrayView> seen;
    seen.reserve(told.size());
    const UnsureLinks::Fate unknown;
    for (qsizetype i = 0; i < told.size(); ++i) {
        const UnsureLinks::Fate& fate = size_t(i) < fates.size() ? fates[size_t(i)] : unknown;
        const bool web = told.web(i);
        // Nearly every link of a crawl leads to a file it saved where the link says: no look is needed.
        if (fate.kind == Kind::Saved && fate.direct && fate.plain && told.named(i) && !web) continue;
        // Still to come, and waiting on it already as written.
        if (fate.waits) continue;
        const QByteArrayView written = told.written(i);
        const QByteArrayView fallback = told.fallback(i);
        const QByteArrayView inPage = web ? fallback : written;
        if (inPage.isEmpty() || seen.contains(inPage)) continue;
        seen.insert(inPage);
        // Where the path leads is asked of the disk only where the file's fate is known, or where the
        // page holds the web address.
        const auto pathThere = [&] { return there(Relink::fileNamed(folderPath, written)); };
        enum class To { Stays, Written, Fallback, File } to = To::Stays;
        QByteArray file; // the path to the file saved, where it leads there
        bool waits = false;
        if (fate.kind != Kind::Unknown && pathThere()) {
            to = To::Written;
        } else if (fate.kind == Kind::Saved) {
            if (there(fate.file)) {
                file = Relink::pathLink(QDir(folderPath).relativeFilePath(fate.file));
                to = file == fallback ? To::Fallback : To::File;
            } else {
                to = To::Fallback;
            }
        } else if (fate.kind == Kind::Ended) {
            // Another row of the same file may still bring it.
            to = To::Fallback;
            waits = true;
        } else if (web) {
            if (pathThere()) to = To::Written;
            waits = to == To::Stays;
        } else {
            waits = true;
        }
        const QByteArrayView toText = to == To::Written    ? written
                                      : to == To::Fallback ? fallback
                                      : to == To::File     ? QByteArrayView(file)
                                                           : QByteArrayView();
        if (to != To::Stays && !toText.isEmpty() && toText != inPage)
            fresh.insert(inPage.toByteArray(), toText.toByteArray());
        if (waits) job.waiting.values.push_back({i, to == To::Stays ? web : to == To::Fallback});
    }
    if (fresh.isEmpty()) return;
    if (std::optional<QByteArray> out = Relink::replaceValues(job.content, fresh))
        job.content = std::move(*out);
}

// The last steps of a save, on the disk thread: the folder walked, the name the rule gives, the target's
// checks (a link in its place may not lead outside, the rule for existing files applied to what lies there
// now, a locked file is left alone), the file beside it written (unless the body is in it already) and
// dated, and renamed into place. Nothing here touches the worker. A job given up meanwhile is dropped, its
// temporary file with it.
Outcome finishFile(HTTP_Socket::SaveJob& job) {
    using Job = HTTP_Socket::SaveJob;
    const CrawlSettings& settings = *job.settings;
    QString canonicalRoot;
    std::optional<Outcome> stop;
    FolderHandle folder = folderOf(job.way, canonicalRoot, stop);
    if (!folder.isOpen()) return *stop;
    QString folderPath = canonicalRoot;
    for (const QString& part : job.way.folders)
        folderPath += u'/' + part;
    const auto pathOf = [&folderPath](const QString& leaf) { return folderPath + u'/' + leaf; };

    // 8. The rule for a file that exists already: what lies at the target, or for "rename" a name nothing
    // takes.
    const NameTurns turns(job.way.name);
    qint64 turn = 0;
    QString name = job.way.name;
    if (SaveTargets::takesFreeName(settings))
        if (const int error = freeName(folder, turns, turn, name)) return failedWith(error, pathOf(name));
    job.name(pathOf(name));
    struct stat st;
    const bool seen = FolderWalk::lookAt(folder, QFile::encodeName(name), &st) == 0;
    if (seen && S_ISLNK(st.st_mode) && !inside(canonicalRoot, QFileInfo(pathOf(name)).canonicalFilePath()))
        return {Kind::Failed, QStringLiteral("A link leads out of the download folder"), pathOf(name), 0};
    // The last word on the rule: whatever the header pass saw (or did not ask), a file there now that the
    // rule keeps is kept. The size rules were the head's to judge.
    SaveTargets::FileThere there = SaveTargets::lookAt(folder, name, seen ? &st : nullptr);
    const bool onDisk = there.exists;
    if (!onDisk) there = job.crawlsOwn;
    const SaveTargets::Verdict verdict = SaveTargets::judge(settings, there, job.modified, std::nullopt);
    if (!verdict.write) return {Kind::Kept, verdict.note, pathOf(name), 0};
    if (onDisk && ::faccessat(folder.fd(), QFile::encodeName(name).constData(), W_OK, 0) != 0)
        return {Kind::Locked, {}, {}, 0};

    if (!job.written) settleLinks(job, folder, folderPath);

    // 9. Written beside the target and renamed over it, so a crash or a full disk never leaves a half
    // file under the real name. Made with the permissions of a plainly created file, which the rename
    // keeps.
    std::optional<PartFile> own;
    if (!job.written) {
        own.emplace(folder.duplicate(), folderPath);
        if (!own->create()) return {Kind::Failed, own->errorString(), folderPath, qint64(own->createError())};
    } else if (!job.written->folder().sameFolderAs(folder)) {
        // The folder the body went into while it arrived is no longer the one the way leads to.
        return {Kind::Failed, QStringLiteral("The file's folder was moved or removed while the file arrived"), folderPath, 0};
    }
    PartFile& file = job.written ? *job.written : *own;
    // No flush to the platter per file: that would cost most of a crawl.
    if (job.written ? !file.flush()
                    : (file.write(job.content) != job.content.size() || !file.flush()))
        return {Kind::Failed, file.errorString(), pathOf(name), qint64(file.error())};
    // Dated while still open, after its last write: the rename keeps the date, and the file need not be
    // opened again. Only the modification date can be set; the file system keeps no settable creation
    // date.
    if (job.modified.isValid()) file.setModificationTime(job.modified);
    // Left open, and so locked, until its rename: no sweep may take it in between.
    if (job.advance({Job::Writing}, Job::Renaming) != Job::Writing) return {Kind::Dropped, {}, {}, 0};

    // Replaced only where the rule replaces what it saw: a file that came under a name seen free is judged
    // in its turn, so a file the rule keeps is never replaced, nor one "rename" moved aside for.
    bool replace = SaveTargets::replacesAtRename(settings, onDisk);
    for (;;) {
        job.name(pathOf(name));
        if (file.renameTo(name, replace)) break;
        const int error = file.renameError();
        if (error != EEXIST || replace) {
            job.state.store(Job::Dropped, std::memory_order_release);
            return failedWith(error, pathOf(name));
        }
        if (SaveTargets::takesFreeName(settings)) {
            ++turn;
            if (const int error = freeName(folder, turns, turn, name)) {
                job.state.store(Job::Dropped, std::memory_order_release);
                return failedWith(error, pathOf(name));
            }
            continue;
        }
        // Whatever lies there now is at least a file: the rule decides over it as it stands.
        SaveTargets::FileThere came = SaveTargets::lookAt(folder, name);
        came.exists = true;
        const SaveTargets::Verdict again = SaveTargets::judge(settings, came, job.modified, std::nullopt);
        if (!again.write) {
            job.state.store(Job::Dropped, std::memory_order_release);
            return {Kind::Kept, again.note, pathOf(name), 0};
        }
        replace = true;
    }
    job.state.store(Job::Renamed, std::memory_order_release);
    // In place: its values still unsure wait on their files from now on. The account keeps the path
    // the crawl is told of (one text for both).
    // At its own size: the account and the crawl's count keep it to the end.
    QString path;
    path.reserve(folderPath.size() + 1 + name.size());
    path.append(folderPath).append(u'/').append(name);
    if (job.account && (job.page != UnsureLinks::Account::kNoPage || !job.waiting.empty()))
        job.account->pageSaved(job.page, path, job.waiting);
    return {Kind::Saved, {}, path, 0};
}

// Whether a file of the crawl lies (or is on its way) at a name the way could give: what the header pass
// asks before a fetch. On the disk thread; a folder of the way missing or a link holds no file.
SaveTargets::FileThere lookOnDisk(const HTTP_Socket::SaveWay& way) {
    FolderWalk::Failure failure;
    const FolderHandle folder = FolderWalk::open(way.root, way.folders, false, &failure);
    if (!folder.isOpen()) return {};
    return SaveTargets::lookAt(folder, way.name);
}

QString leafOf(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString folderPathOf(const QString& path) {
    return path.left(path.lastIndexOf(u'/'));
}

} // namespace

void HTTP_Socket::SaveThen(const QString& url, const QByteArray& content, const QString& contentType,
                           const QString& lastModified, std::function<void(bool, const QString&)> done) {
    const quint64 failuresBefore = guardedFailures().count;
    // A row nobody holds (the start row is not claimed) is claimed while its file is on its way: no other
    // worker takes it meanwhile. A worker whose run has ended (a cancel among its page's links still saves
    // the page) claims nothing: the window keeps it until its page is settled (isFinishingPage).
    if (isConnected && InterfaceHandler &&
        Handler().Send_GetListData(QueueIndex, QueueColumn::State).isEmpty())
        Handler().Send_SelectionLock(QueueIndex, id);
    SaveStart start = SaveFile(url, content, contentType, lastModified, SaveMode::WriteOnDiskPool);
    const QString failure =
        guardedFailures().count != failuresBefore ? guardedFailures().lastKind : QString();
    std::shared_ptr<SaveJob> job = std::move(start.job);
    if (!job) {
        done(start.ok, failure);
        return;
    }
    job->failure = failure;
    job->since = Generation();
    job->links = std::exchange(m_pageUnsure, {});
    job->account = std::exchange(m_pageAccount, {});
    SaveTargets& targets = Engine().saveTargets();
    targets.onTheWay(job->way.planned, job->modified);
    if (!m_mailbox.box) {
        m_mailbox.box = std::make_shared<PageMailbox>();
        m_mailbox.box->owner = this;
    }
    m_row.save = job;
    m_row.saved = std::move(done);
    m_row.stage = RowStage::Saving;
    const quint64 ticket = ++m_row.ticket;
    std::shared_ptr<PageMailbox> box = m_mailbox.box;
    const bool queued = Engine().queueDisk(
        [job, box, ticket] {
            // Given up before it began: nothing is made, and the worker gave back its target.
            if (job->advance({SaveJob::Queued}, SaveJob::Writing) != SaveJob::Queued) return;
            const SaveOutcome outcome = finishFile(*job);
            // A body's file not renamed into place goes here, not on the event-loop thread with the job; so
            // does the text (freeing a large one holds that thread up).
            job->written.reset();
            job->content = QByteArray();
            job->links = {};
            job->waiting = {};
            job->account.reset();
            // Back on the event-loop thread, where the targets on their way and the worker live.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [job, box, ticket, outcome] {
                    if (const auto targets = job->targets.lock()) {
                        (*targets)->arrived(job->way.planned);
                        // A name "rename" took: a folder read already has it from now on.
                        if (outcome.kind == SaveOutcome::Kind::Saved &&
                            leafOf(outcome.path) != leafOf(job->way.planned))
                            (*targets)->noteTaken(folderPathOf(job->way.planned) + u'/' + leafOf(outcome.path));
                    }
                    HTTP_Socket* owner = nullptr;
                    {
                        std::lock_guard<std::mutex> hold(box->lock);
                        owner = box->owner;
                    }
                    if (owner) owner->SaveJobDone(ticket, outcome);
                },
                Qt::QueuedConnection);
        },
        BudgetCrawl());
    if (!queued) {
        // The crawl's threads are shutting down: the file is dropped with them.
        job->state.store(SaveJob::Dropped, std::memory_order_release);
        targets.arrived(job->way.planned);
        m_row.save.reset();
        m_row.saved = nullptr;
        m_row.stage = RowStage::Idle;
        PageSettledAfterRun();
    }
}

void HTTP_Socket::LookThen(const SaveWay& way, std::function<void(const SaveTargets::FileThere&)> then) {
    if (!m_mailbox.box) {
        m_mailbox.box = std::make_shared<PageMailbox>();
        m_mailbox.box->owner = this;
    }
    std::shared_ptr<PageMailbox> box = m_mailbox.box;
    const quint64 since = Generation();
    auto answer = std::make_shared<SaveTargets::FileThere>();
    const bool queued = Engine().queueDisk(
        [way, box, since, answer, then = std::move(then)] {
            *answer = lookOnDisk(way);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [box, since, answer, then] {
                    HTTP_Socket* owner = nullptr;
                    {
                        std::lock_guard<std::mutex> hold(box->lock);
                        owner = box->owner;
                    }
                    // Closed or shut since: the row is no longer this run's.
                    if (owner && !owner->isStale(since)) then(*answer);
                },
                Qt::QueuedConnection);
        },
        BudgetCrawl());
    // The crawl's threads are shutting down: the row goes with them.
    if (!queued) return;
}

void HTTP_Socket::ReportSaved(const QString& target) {
    if (!InterfaceHandler) return;
    InterfaceHandler->Send_FileSaved(QueueIndex, target, SavePathText(SaveAddress()));
}

void HTTP_Socket::CancelSave(bool reportDone) {
    // Decided here, without waiting for the disk thread: nothing is renamed into place from now on.
    const std::shared_ptr<SaveJob> job = std::move(m_row.save);
    if (m_row.stage == RowStage::Saving) m_row.stage = RowStage::Idle;
    m_row.saved = nullptr;
    if (!job) return;
    const int was = job->advance({SaveJob::Queued, SaveJob::Writing}, SaveJob::Dropped);
    // Not begun: its place among the targets on their way is given back here, since the disk thread
    // never will. Begun: the disk thread removes its temporary file and reports back as for any job.
    if (was == SaveJob::Queued) Engine().saveTargets().arrived(job->way.planned);
    const bool inPlace = was == SaveJob::Renaming || was == SaveJob::Renamed;
    if (inPlace && reportDone && InterfaceHandler) {
        // Already in place: its row is done, whatever ends the worker's run now.
        ReportSaved(job->named());
        if (job->failure.isEmpty())
            AddResultToQueue();
        else
            FailCurrentRow(job->failure);
    }
}

void HTTP_Socket::SaveJobDone(quint64 ticket, const SaveOutcome& outcome) {
    if (m_row.stage != RowStage::Saving || ticket != m_row.ticket) return;
    m_row.stage = RowStage::Idle;
    const std::shared_ptr<SaveJob> job = std::move(m_row.save);
    std::function<void(bool, const QString&)> done = std::move(m_row.saved);
    // Closed (the user's cancel request, an error) or shut by the window since: the file is dropped.
    if (!job || !done || isStale(job->since) || outcome.kind == SaveOutcome::Kind::Dropped) {
        PageSettledAfterRun();
        return;
    }
    const bool finished = guarded(QStringLiteral("[HTTP_Socket] HTTP_ReadParseFull (method)"),
                                  [&] { done(SaveSettled(*job, outcome), job->failure); });
    if (!finished) AbandonCurrentRow();
    PageSettledAfterRun();
    if (isConnected && UserPressedCancelChord()) HTTP_Close();
}

bool HTTP_Socket::SaveSettled(const SaveJob& job, const SaveOutcome& outcome) {
    switch (outcome.kind) {
    case SaveOutcome::Kind::Dropped:
        return false;
    case SaveOutcome::Kind::Saved:
        LastSavedFile = outcome.path;
        ReportSaved(outcome.path);
        return true;
    case SaveOutcome::Kind::Locked:
        return true;
    case SaveOutcome::Kind::Kept:
        LastSavedFile.clear();
        ShowKept(outcome.message);
        return false;
    case SaveOutcome::Kind::Failed:
        break;
    }
    // The file is lost, not the crawl: the error log names it, the row shows the failure and the crawl's
    // error count includes it.
    LastSavedFile.clear();
    const QString path = outcome.path.isEmpty() ? job.way.planned : outcome.path;
    environment().LogException(QStringLiteral("[HTTP_Socket] Link_Save (method)"),
                               outcome.message + u'\n' + u'<' + path + u'>');
    if (InterfaceHandler) FailRow(outcome.code, outcome.message, kWriteFailureKind);
    return false;
}

void HTTP_Socket::ShowKept(const QString& note) {
    if (!InterfaceHandler) return;
    InterfaceHandler->Send_UpdateListRow(QueueIndex, QueueColumn::State, Multilingua::kDone());
    ReportNotSaved();
    InterfaceHandler->Send_UpdateListRow(QueueIndex, QueueColumn::Detail, note);
    InterfaceHandler->Send_UpdateListRow(QueueIndex, QueueColumn::Status, Multilingua::kSkipped());
}

// ---- The plan: steps 1 to 5 and the names of step 7, from the address, its type and the settings ----

QString HTTP_Socket::SavePathText(const QString& url) {
    // 1. The path text: decoded, its dot segments removed as the web removes them (an address of a
    // start or a redirect may hold them), slashes folded.
    return WebAddress::savePathText(url);
}

namespace {

using WebAddress::pathOf;
using WebAddress::plainName;
using WebAddress::withoutControls;

// 7. The folders below the download folder, each cleaned on its own: the host, then with the hierarchy
// each folder of the address.
QStringList saveFolders(QStringView path, const CrawlSettings& prefs) {
    return WebAddress::saveFolders(path, prefs.Prefs_RebuildHierarchy == 1);
}

} // namespace

HTTP_Socket::SavePlan HTTP_Socket::PlanSave(const QString& pathText, const QString& contentType,
                                            const CrawlSettings& prefs, const QStringList* savedExtensions) {
    SavePlan plan;
    // 2.
    if (!prefs.Prefs_SaveFile) return plan;

    // 3.
    const QStringView path = pathOf(pathText);

    // 4. The extension of the type (see WebAddress::typedName).
    const TextGrid& map = prefs.Prefs_etx_map;
    const QString name = WebAddress::typedName(plainName(path), contentType, map);

    // 5. The save filter, on the name as it will be saved: some row whose extension occurs in the name
    // and whose download flag is 1. The worker keeps those extensions for a map of all its columns; a
    // narrower one is read row by row, failing where it always has.
    bool wanted = false;
    if (savedExtensions) {
        for (const QString& ext : *savedExtensions)
            if ((wanted = wt::contains(name, ext))) break;
    } else {
        for (int r = 1; r <= map.rowBound() && !wanted; ++r) {
            wanted =
                wt::contains(name, FileTypeMap::cleanExtension(map.at(r, 3))) && wt::val(map.at(r, 7)) == 1;
            BackgroundTask();
        }
    }
    if (!wanted) return plan;

    // 7.
    plan.folders = saveFolders(path, prefs);
    // The name on disk as re-linking names it too.
    plan.name = WebAddress::savedName(path, contentType, map);
    plan.saved = true;
    return plan;
}

// ---- The way on disk: where the plan leads, as text ----

QString HTTP_Socket::DownloadRoot() const {
    // As given, made absolute: the disk thread opens it as the user named it.
    if (settings().Prefs_Download_Path.isEmpty()) return {};
    return QDir::cleanPath(QDir(settings().Prefs_Download_Path).absolutePath());
}

std::optional<HTTP_Socket::SaveWay> HTTP_Socket::WayOfSave(const SavePlan& plan) const {
    SaveWay way;
    way.root = DownloadRoot();
    if (way.root.isEmpty()) return std::nullopt;
    way.folders = plan.folders;
    way.name = plan.name;
    QString folder = way.root;
    for (const QString& part : plan.folders)
        folder += u'/' + part;
    way.planned = folder + u'/' + plan.name;
    // The name's parts were cleaned one by one; the whole is checked once more before anything is made
    // for it: one name in its folder, below the root. The disk thread walks it a name at a time.
    const QString& leaf = plan.name;
    const QString under = way.root.endsWith(u'/') ? way.root : way.root + u'/';
    const bool oneNameEach = std::none_of(plan.folders.cbegin(), plan.folders.cend(), [](const QString& part) {
        return part.isEmpty() || part == u"." || part == u".." || part.contains(u'/');
    });
    if (!oneNameEach || leaf.isEmpty() || leaf == u"." || leaf == u".." || leaf.contains(u'/') ||
        !QDir::cleanPath(way.planned).startsWith(under))
        fail(QStringLiteral("The path leads out of the download folder"), way.planned, 0);
    return way;
}

quint64 HTTP_Socket::FolderNamesClock() {
    return SaveTargets::crawlClock();
}

bool HTTP_Socket::SaveTargetMayExist(const QString& url) {
    // Asked before the type is known: the folder is the address's alone, and the name is one of those the
    // types of the map can give it. Whatever cannot be worked out counts as taken.
    try {
        const CrawlSettings& prefs = settings();
        if (prefs.Prefs_Download_Path.isEmpty() || !prefs.Prefs_SaveFile) return false;
        // The folders' names are read on the disk pool; nothing here looks at the disk.
        const QString root = DownloadRoot();
        const QString pathText = SavePathText(url);
        const QStringView path = pathOf(pathText);
        // Every name a type gives begins with the address's own name, cleaned as the plan cleans it: a
        // folder that holds no name beginning so holds none of them.
        QString folder = root;
        for (const QString& part : saveFolders(path, prefs))
            folder += u'/' + part;
        SaveTargets& targets = Engine().saveTargets();
        const SaveTargets::Listing listing = targets.listing(folder, m_folderNamesSince);
        // Not read yet: the save alone decides, which costs at most this file's transfer.
        if (listing == SaveTargets::Listing::Reading) return false;
        const bool listed = listing == SaveTargets::Listing::Listed;
        if (listed && !targets.mayHoldNameFrom(folder, withoutControls(plainName(path)))) return false;
        // A folder too large to list may hold any name: the header pass looks.
        if (!listed) return true;
        const QStringList* saved = prefs.Prefs_etx_map.colBound() >= 8 ? &SavedExtensions() : nullptr;
        const TextGrid& map = prefs.Prefs_etx_map;
        QSet<QString> types{QString()};
        for (int r = 1; r <= map.rowBound(); ++r)
            types.insert(map.at(r, 2).toLower());
        // A name the folder holds (in any case, the crawl's own on their way included) may be the file's.
        QSet<QString> asked;
        for (const QString& type : std::as_const(types)) {
            const SavePlan plan = PlanSave(pathText, type, prefs, saved);
            if (!plan.saved || asked.contains(plan.name)) continue;
            asked.insert(plan.name);
            if (targets.holds(folder, plan.name)) return true;
        }
        return false;
    } catch (...) {
        return true;
    }
}

// ---- The execution: a probe, a write at once, or a write whose last steps go to the disk pool ----

bool HTTP_Socket::Link_Save(const QString& url, const QByteArray& content, const QString& contentType,
                            const QString& lastModified, bool write) {
    return SaveFile(url, content, contentType, lastModified, write ? SaveMode::WriteNow : SaveMode::Probe).ok;
}

HTTP_Socket::SaveStart HTTP_Socket::SaveFile(const QString& url, const QByteArray& content,
                                             const QString& contentType, const QString& lastModified,
                                             SaveMode mode) {
    const QString tag = QStringLiteral("[HTTP_Socket] Link_Save (method)");
    const bool write = mode != SaveMode::Probe;
    QString pathText;
    try {
        pathText = SavePathText(url);
        const bool tables = settings().Prefs_etx_map.colBound() >= 8;
        const SavePlan plan =
            PlanSave(pathText, contentType, settings(), tables ? &SavedExtensions() : nullptr);
        if (!plan.saved) return {};
        const std::optional<SaveWay> way = WayOfSave(plan);
        if (!way) return {};
        LastSavedFile = way->planned;
        if (!write) return {true, nullptr, way};

        // The folder, the name and the file's last steps are the disk's (finishFile). A streamed body goes
        // with its file, which the job holds from now on: a job given up removes it.
        auto job = std::make_shared<SaveJob>();
        job->way = *way;
        if (m_bodyFile && m_bodyFileIsTarget)
            job->written = std::move(m_bodyFile);
        else
            job->content = content;
        job->modified = lastModified.isEmpty() ? QDateTime() : serverDate(lastModified);
        job->settings = m_settings;
        SaveTargets& targets = Engine().saveTargets();
        job->crawlsOwn = targets.pending(way->planned);
        job->targets = targets.handle();
        targets.noteTaken(way->planned);
        if (mode == SaveMode::WriteOnDiskPool) return {true, std::move(job), way};

        // A caller that waits for the file (Link_Save): the disk's steps, here.
        job->state.store(SaveJob::Writing, std::memory_order_release);
        const SaveOutcome outcome = finishFile(*job);
        job->written.reset();
        return {SaveSettled(*job, outcome), nullptr, way};
    } catch (const HvFailure& f) {
        if (!f.isLoggedKind()) throw;
        LastSavedFile.clear();
        environment().LogException(tag, f.kind() + u'\n' + u'<' + pathText + u'>');
        // Nothing was written: the row shows the failure, not a finished file.
        if (write && InterfaceHandler) FailCurrentRow(f.kind());
        return {false, nullptr, std::nullopt};
    } catch (const WriteFailure& failure) {
        // The file is lost, not the crawl: the error log names it, the row shows the failure and the
        // crawl's error count includes it.
        LastSavedFile.clear();
        environment().LogException(tag, failure.message + u'\n' + u'<' + failure.path + u'>');
        if (InterfaceHandler) FailRow(failure.code, failure.message, kWriteFailureKind);
        return {false, nullptr, std::nullopt};
    }
}
