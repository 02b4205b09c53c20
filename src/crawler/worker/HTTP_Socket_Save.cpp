// Saving files: the address of a fetched file becomes a place in the download folder (the site's folder
// hierarchy, or one folder per host) and a file name completed with the extension of its type. Every
// part of the path comes from the server, so each is cleaned on its own and the result must lie inside
// the download folder.
//
// A save runs in three steps. The plan (PlanSave) works from the address, its type and the settings
// alone: whether the file is saved, its name and its folders. The place (PlaceSave) finds or makes those
// folders and applies the rule for existing files. The execution is the caller's choice (SaveMode): a
// probe, which only names the file; a write at once; or a write whose last steps (writing, dating, the
// rename into place) run on the engine's disk pool while the worker keeps its row (SaveThen).
#include "crawler/worker/HTTP_Socket.h"

#include "common/DateTools.h"
#include "common/Failures.h"
#include "common/qvToolbox.h"
#include "crawler/content/PageLinks.h"
#include "crawler/content/WebAddress.h"
#include "crawler/content/WorkerText.h"
#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/HTTP_InterfaceHandler.h"
#include "crawler/worker/PartFile.h"
#include "settings/FileTypeMap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <dirent.h>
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

// The name itself is looked at, not what it leads to: a link leading nowhere takes its name too.
bool existsOrLink(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Whether canonical lies inside (or is) the canonical root.
bool inside(const QString& root, const QString& canonical) {
    return !canonical.isEmpty() && (canonical == root || canonical.startsWith(root + u'/'));
}

// Targets whose files are on their way into place on the disk thread (this thread's view): a name taken
// by one of them is taken, as if the file were there already.
QHash<QString, int>& pendingTargets() {
    static QHash<QString, int> targets;
    return targets;
}

bool takenOrPending(const QString& path) {
    return pendingTargets().contains(path) || existsOrLink(path);
}

void releaseTarget(const QString& path) {
    auto it = pendingTargets().find(path);
    if (it != pendingTargets().end() && --it.value() <= 0) pendingTargets().erase(it);
}

// The names in the folders the header pass asked about, so that a file costs one look into a set and not
// a look at the disk for each name its types could give it. Each folder is read the first time a crawl
// asks about it; from then on every name a save of the crawl takes there is added (on this thread, as the
// targets on their way are), so a file this crawl saved is seen as the disk would show it. A file another
// program puts there meanwhile goes unseen: that costs the header pass that could have spared its fetch,
// never a wrong file, since the save looks at its target itself. Names are kept case-folded, so that a
// folder that ignores case answers for a name of other case, as the disk would.
struct FolderNames {
    quint64 readAt = 0;
    bool whole = true; // false: unreadable or too large to keep; its names are looked for on the disk
    std::set<QByteArray> names;
};

struct FolderNameCache {
    QHash<QString, FolderNames> folders;
    qsizetype names = 0;
};

constexpr qsizetype kMaxFolderNames = 50000; // in one folder; a larger one is not kept
constexpr qsizetype kMaxKeptNames = 200000;  // in all; past it, everything is read again
constexpr qsizetype kMaxKeptFolders = 4096;
// A name's beginning longer than this may be cut to fit the name limit: not looked up.
constexpr qsizetype kMaxStartBytes = 180;

std::atomic<quint64> folderNamesClock{0};

FolderNameCache& folderNames() {
    static FolderNameCache cache;
    return cache;
}

QByteArray foldedName(const QString& name) {
    return QFile::encodeName(name.toCaseFolded());
}

// A folder's names as they are now, with those of the files on their way into it. A folder that is not
// there holds nothing.
FolderNames readFolder(const QString& folder) {
    FolderNames read;
    read.readAt = ++folderNamesClock;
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
    for (auto it = pendingTargets().cbegin(); it != pendingTargets().cend(); ++it) {
        const QString& target = it.key();
        if (target.size() > folder.size() + 1 && target.startsWith(folder) && target[folder.size()] == u'/' &&
            target.indexOf(u'/', folder.size() + 1) < 0)
            read.names.insert(foldedName(target.mid(folder.size() + 1)));
    }
    return read;
}

// The names of folder as read no earlier than since; null where they are not kept.
const FolderNames* namesOf(const QString& folder, quint64 since) {
    FolderNameCache& cache = folderNames();
    auto it = cache.folders.find(folder);
    if (it == cache.folders.end() || it->readAt < since) {
        if (it != cache.folders.end()) {
            cache.names -= qsizetype(it->names.size());
            cache.folders.erase(it);
        }
        FolderNames read = readFolder(folder);
        if (cache.folders.size() >= kMaxKeptFolders ||
            cache.names + qsizetype(read.names.size()) > kMaxKeptNames) {
            cache.folders.clear();
            cache.names = 0;
        }
        cache.names += qsizetype(read.names.size());
        it = cache.folders.insert(folder, std::move(read));
    }
    return it->whole ? &*it : nullptr;
}

// Whether a name that begins with start may be among names. A long beginning may be cut from the name.
bool mayHoldNameFrom(const FolderNames* names, const QString& start) {
    if (!names || QFile::encodeName(start).size() > kMaxStartBytes) return true;
    const QByteArray key = foldedName(start);
    const auto found = names->names.lower_bound(key);
    return found != names->names.end() && found->startsWith(key);
}

// A save of the crawl takes target's name: a folder read already has it from now on.
void noteTaken(const QString& target) {
    FolderNameCache& cache = folderNames();
    const qsizetype slash = target.lastIndexOf(u'/');
    const auto it = cache.folders.find(target.left(slash));
    if (it == cache.folders.end() || !it->whole) return;
    if (!it->names.insert(foldedName(target.mid(slash + 1))).second) return;
    // Past the bound everything is read again, this name with the rest.
    if (++cache.names > kMaxKeptNames) {
        cache.folders.clear();
        cache.names = 0;
    }
}

} // namespace

// What the disk thread needs to finish a file, and what the worker needs to go on afterwards.
struct HTTP_Socket::SaveJob {
    QString target;
    QString root;
    bool folderKnown = false;
    QByteArray content;
    // A body that arrived straight into its file beside the target: that file, written already.
    std::shared_ptr<PartFile> written;
    QDateTime modified;
    // The save as asked, for another try when a folder of the way went away.
    QString url;
    QString contentType;
    QString lastModified;
    bool retried = false;
    QString failure;   // met before the writing, if any
    quint64 since = 0; // the worker's run when the job left
    // Where the job stands on the disk thread (the row's own stage is the worker's m_row.stage): the one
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
};

struct HTTP_Socket::SaveOutcome {
    enum class Kind { Saved, Locked, FolderGone, Failed, Dropped };
    Kind kind = Kind::Saved;
    QString message;
    QString path;
    qint64 code = 0;
};

namespace {

// The steps of a save before its rename: the target's checks (a link in its place may not lead outside,
// a locked file is left alone), then the file beside it written (unless the body is in it already) and
// dated. Nothing: ready to be renamed into place, still open.
std::optional<HTTP_Socket::SaveOutcome> prepareFile(const QString& target, const QString& root,
                                                    bool folderKnown, PartFile& file, bool written,
                                                    const QByteArray& content, const QDateTime& modified) {
    using Kind = HTTP_Socket::SaveOutcome::Kind;
    const QFileInfo targetInfo(target);
    if (targetInfo.isSymLink() && !inside(root, targetInfo.canonicalFilePath()))
        return HTTP_Socket::SaveOutcome{Kind::Failed,
                                        QStringLiteral("A link leads out of the download folder"), target, 0};
    if (targetInfo.exists() && !targetInfo.isWritable())
        return HTTP_Socket::SaveOutcome{Kind::Locked, {}, {}, 0};
    // Made with the permissions of a plainly created file, which the rename keeps.
    if (!written && !file.create() && folderKnown &&
        (file.createError() == ENOENT || file.createError() == ENOTDIR))
        return HTTP_Socket::SaveOutcome{Kind::FolderGone, {}, {}, 0};
    // No flush to the platter per file: that would cost most of a crawl.
    if (written ? !file.flush() : (!file.isOpen() || file.write(content) != content.size() || !file.flush()))
        return HTTP_Socket::SaveOutcome{Kind::Failed, file.errorString(), target, qint64(file.error())};
    // Dated while still open, after its last write: the rename keeps the date, and the file need not be
    // opened again. Only the modification date can be set; the file system keeps no settable creation
    // date.
    if (modified.isValid()) file.setModificationTime(modified);
    // Left open, and so locked, until its rename: no sweep may take it in between.
    return std::nullopt;
}

// The last steps of a save, on the disk thread. Nothing here touches the worker. A job given up meanwhile
// is dropped, its temporary file with it.
HTTP_Socket::SaveOutcome finishFile(HTTP_Socket::SaveJob& job) {
    using Job = HTTP_Socket::SaveJob;
    std::optional<PartFile> own;
    if (!job.written) own.emplace(QFileInfo(job.target).path());
    PartFile& file = job.written ? *job.written : *own;
    if (const auto stop = prepareFile(job.target, job.root, job.folderKnown, file, bool(job.written),
                                      job.content, job.modified))
        return *stop;
    if (job.advance({Job::Writing}, Job::Renaming) != Job::Writing)
        return {HTTP_Socket::SaveOutcome::Kind::Dropped, {}, {}, 0};
    if (!file.renameTo(job.target)) {
        const int error = file.renameError();
        job.state.store(Job::Dropped, std::memory_order_release);
        return {HTTP_Socket::SaveOutcome::Kind::Failed, QString::fromLocal8Bit(std::strerror(error)),
                job.target, qint64(error)};
    }
    job.state.store(Job::Renamed, std::memory_order_release);
    return {HTTP_Socket::SaveOutcome::Kind::Saved, {}, {}, 0};
}

} // namespace

void HTTP_Socket::SaveThen(const QString& url, const QByteArray& content, const QString& contentType,
                           const QString& lastModified, std::function<void(bool, const QString&)> done,
                           bool retried) {
    const quint64 failuresBefore = guardedFailures().count;
    // Only a row this worker holds waits for its file on the disk pool: another worker could take a row
    // nobody holds (the start row is not claimed) while its file is on its way. Any other file is
    // finished here.
    const bool held =
        InterfaceHandler && Handler().Send_GetListData(QueueIndex, QueueColumn::State) == QString::number(id);
    SaveStart start = SaveFile(url, content, contentType, lastModified,
                               held ? SaveMode::WriteOnDiskPool : SaveMode::WriteNow);
    const QString failure =
        guardedFailures().count != failuresBefore ? guardedFailures().lastKind : QString();
    std::shared_ptr<SaveJob> job = std::move(start.job);
    if (!job) {
        done(start.ok, failure);
        return;
    }
    job->url = url;
    job->contentType = contentType;
    job->lastModified = lastModified;
    job->retried = retried;
    job->failure = failure;
    job->since = Generation();
    ++pendingTargets()[job->target];
    if (!m_mailbox.box) {
        m_mailbox.box = std::make_shared<PageMailbox>();
        m_mailbox.box->owner = this;
    }
    m_row.save = job;
    m_row.saved = std::move(done);
    m_row.stage = RowStage::Saving;
    const quint64 ticket = ++m_row.ticket;
    std::shared_ptr<PageMailbox> box = m_mailbox.box;
    const bool queued = Engine().queueDisk([job, box, ticket] {
        // Given up before it began: nothing is made, and the worker gave back its target.
        if (job->advance({SaveJob::Queued}, SaveJob::Writing) != SaveJob::Queued) return;
        const SaveOutcome outcome = finishFile(*job);
        // A body's file not renamed into place goes here, not on the event-loop thread with the job; so
        // does the text unless it is tried again (freeing a large one holds that thread up).
        job->written.reset();
        if (outcome.kind != SaveOutcome::Kind::FolderGone || job->retried) job->content = QByteArray();
        // Back on the event-loop thread, where the targets on their way and the worker live.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [job, box, ticket, outcome] {
                releaseTarget(job->target);
                HTTP_Socket* owner = nullptr;
                {
                    std::lock_guard<std::mutex> hold(box->lock);
                    owner = box->owner;
                }
                if (owner) owner->SaveJobDone(ticket, outcome);
            },
            Qt::QueuedConnection);
    });
    if (!queued) {
        // The crawl's threads are shutting down: the file is dropped with them.
        job->state.store(SaveJob::Dropped, std::memory_order_release);
        releaseTarget(job->target);
        m_row.save.reset();
        m_row.saved = nullptr;
        m_row.stage = RowStage::Idle;
    }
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
    if (was == SaveJob::Queued) releaseTarget(job->target);
    const bool inPlace = was == SaveJob::Renaming || was == SaveJob::Renamed;
    if (inPlace && reportDone && InterfaceHandler) {
        // Already in place: its row is done, whatever ends the worker's run now.
        InterfaceHandler->Send_FileSaved(QueueIndex);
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
    if (!job || !done || isStale(job->since)) return;
    const QString tag = QStringLiteral("[HTTP_Socket] Link_Save (method)");
    const bool finished = guarded(QStringLiteral("[HTTP_Socket] HTTP_ReadParseFull (method)"), [&] {
        switch (outcome.kind) {
        case SaveOutcome::Kind::Dropped:
            return;
        case SaveOutcome::Kind::Saved:
            if (InterfaceHandler) InterfaceHandler->Send_FileSaved(QueueIndex);
            done(true, job->failure);
            return;
        case SaveOutcome::Kind::Locked:
            done(true, job->failure);
            return;
        case SaveOutcome::Kind::FolderGone:
            if (!job->retried) {
                // A folder of the way went away during the crawl: the way is found (or made) again.
                ForgetSavedFolders();
                SaveThen(job->url, job->content, job->contentType, job->lastModified, std::move(done), true);
                return;
            }
            [[fallthrough]];
        case SaveOutcome::Kind::Failed: {
            // The file is lost, not the crawl: the error log names it, the row shows the failure and the
            // crawl's error count includes it.
            LastSavedFile.clear();
            const QString message = outcome.kind == SaveOutcome::Kind::Failed
                                        ? outcome.message
                                        : QString::fromLocal8Bit(std::strerror(ENOENT));
            const QString path = outcome.path.isEmpty() ? job->target : outcome.path;
            environment().LogException(tag, message + u'\n' + u'<' + path + u'>');
            if (InterfaceHandler) FailRow(outcome.code, message, kWriteFailureKind);
            done(false, job->failure);
            return;
        }
        }
    });
    if (!finished) AbandonCurrentRow();
    if (UserPressedCancelChord()) HTTP_Close();
}

void HTTP_Socket::ForgetSavedFolders() {
    m_savedRootPath.clear();
    m_savedRoot.clear();
    m_savedFolders.clear();
}

// ---- The plan: steps 1 to 5 and the names of step 7, from the address, its type and the settings ----

QString HTTP_Socket::SavePathText(const QString& url) {
    // 1. The path text: decoded, its dot segments removed as the web removes them (an address of a
    // start or a redirect may hold them), slashes folded.
    return WebAddress::savePathText(url);
}

namespace {

using WebAddress::fitName;
using WebAddress::fitStem;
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
    QString name = plainName(path);

    // 4. The extension of the type (see WebAddress::typedName).
    const TextGrid& map = prefs.Prefs_etx_map;
    name = WebAddress::typedName(name, contentType, map);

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
    plan.name = fitName(withoutControls(name));
    plan.saved = true;
    return plan;
}

// ---- The place on disk: steps 6 to 8 ----

std::optional<HTTP_Socket::SaveTarget> HTTP_Socket::PlaceSave(const SavePlan& plan, bool write) {
    // 6. The download folder; a missing one is made (one level).
    if (settings().Prefs_Download_Path.isEmpty()) return std::nullopt;
    const QString rootPath = QDir::cleanPath(QDir(settings().Prefs_Download_Path).absolutePath());
    // Found or made once per crawl (again if it went away); whether it may be written is asked once for
    // each file: a body that went to disk as it arrived was asked about when it began.
    bool rootKnown = rootPath == m_savedRootPath;
    const bool askedAlready = write && m_bodyFile && m_bodyFileIsTarget;
    if (rootKnown && !askedAlready && ::access(QFile::encodeName(rootPath).constData(), W_OK) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            return std::nullopt; // a locked download folder saves nothing
        rootKnown = false;
    }
    if (!rootKnown) {
        ForgetSavedFolders();
        if (!QFileInfo(rootPath).isDir()) {
            if (existsOrLink(rootPath) || !QDir().mkdir(rootPath)) {
                fail(QStringLiteral("Cannot create the download folder"), rootPath, 0);
            }
        }
        if (!QFileInfo(rootPath).isWritable()) return std::nullopt;
        m_savedRoot = QFileInfo(rootPath).canonicalFilePath();
        m_savedRootPath = m_savedRoot.isEmpty() ? QString() : rootPath;
    }
    const QString root = m_savedRoot;

    // 7. The target folder, one cleaned component at a time.
    QString folder = root;
    bool folderExists = true;
    // Without a link on the way, root and the cleaned components already are the canonical path.
    bool linkOnTheWay = false;
    bool folderKnown = false;
    const bool makeFolders = settings().Prefs_RebuildHierarchy == 1 || write;
    for (const QString& part : plan.folders) {
        folder += u'/' + part;
        // A folder found or made earlier in the crawl was checked then.
        if (const auto known = m_savedFolders.constFind(folder); known != m_savedFolders.constEnd()) {
            linkOnTheWay = linkOnTheWay || known.value();
            folderKnown = true;
            continue;
        }
        const QFileInfo fi(folder);
        if (fi.isSymLink()) {
            linkOnTheWay = true;
            if (!inside(root, fi.canonicalFilePath()))
                fail(QStringLiteral("A link leads out of the download folder"), folder, 0);
        }
        if (fi.isDir()) {
            if (!root.isEmpty()) m_savedFolders.insert(folder, linkOnTheWay);
            continue;
        }
        if (!makeFolders) {
            folderExists = false;
            break;
        }
        if (existsOrLink(folder) || !QDir().mkdir(folder)) {
            fail(QStringLiteral("Cannot create the folder"), folder, 0);
        }
        if (!root.isEmpty()) m_savedFolders.insert(folder, linkOnTheWay);
        BackgroundTask();
    }
    if (folderExists && (linkOnTheWay || root.isEmpty()) &&
        !inside(root, QFileInfo(folder).canonicalFilePath())) {
        fail(QStringLiteral("The path leads out of the download folder"), folder, 0);
    }

    const QString& name = plan.name;
    QString target = folder + u'/' + name;

    // 8. The rule for a file that exists already.
    switch (settings().Prefs_FileHandling) {
    case 1:
        File_Exists = takenOrPending(target);
        File_ModificationDate = File_Exists ? QFileInfo(target).lastModified() : QDateTime();
        break;
    case 2:
        if (folderExists) {
            const QString ext = qvToolbox::File_GetExtension(name);
            const qsizetype dot = ext.isEmpty() ? -1 : wt::indexOf(name, u'.' + ext);
            const QString stem = dot < 0 ? name : name.left(dot);
            const QString tail = ext.isEmpty() ? QString() : u'.' + ext;
            QString candidate = fitStem(stem, tail);
            for (qint64 k = 1; takenOrPending(folder + u'/' + candidate); ++k) {
                candidate = fitStem(stem, QStringLiteral(" #") + QString::number(k) + tail);
                BackgroundTask();
            }
            target = folder + u'/' + candidate;
        }
        break;
    case 3:
        File_Exists = takenOrPending(target);
        break;
    default:
        break;
    }

    // The name's parts were cleaned one by one; the whole target is checked once more before anything is
    // made for it, the temporary file beside it included: one name in its folder, below the root.
    const QString leaf = target.mid(folder.size() + 1);
    if (root.isEmpty() || target.lastIndexOf(u'/') != folder.size() || leaf.isEmpty() || leaf == u"." ||
        leaf == u".." || !QDir::cleanPath(target).startsWith(root.endsWith(u'/') ? root : root + u'/'))
        fail(QStringLiteral("The path leads out of the download folder"), target, 0);
    if (write) noteTaken(target);
    return SaveTarget{target, root, folderKnown};
}

quint64 HTTP_Socket::FolderNamesClock() {
    return ++folderNamesClock;
}

bool HTTP_Socket::SaveTargetMayExist(const QString& url) {
    // Asked before the type is known: the folder is the address's alone, and the name is one of those the
    // types of the map can give it. Whatever cannot be worked out counts as taken.
    try {
        const CrawlSettings& prefs = settings();
        if (prefs.Prefs_Download_Path.isEmpty() || !prefs.Prefs_SaveFile) return false;
        const QString rootPath = QDir::cleanPath(QDir(prefs.Prefs_Download_Path).absolutePath());
        const QString root =
            rootPath == m_savedRootPath ? m_savedRoot : QFileInfo(rootPath).canonicalFilePath();
        if (root.isEmpty()) return false; // no download folder yet: nothing in it
        const QString pathText = SavePathText(url);
        const QStringView path = pathOf(pathText);
        // Every name a type gives begins with the address's own name, cleaned as the plan cleans it: a
        // folder that holds no name beginning so holds none of them.
        QString folder = root;
        for (const QString& part : saveFolders(path, prefs))
            folder += u'/' + part;
        const FolderNames* names = namesOf(folder, m_folderNamesSince);
        if (!mayHoldNameFrom(names, withoutControls(plainName(path)))) return false;
        // A folder gone since it was read answers each look below with no file.
        const QStringList* saved = prefs.Prefs_etx_map.colBound() >= 8 ? &SavedExtensions() : nullptr;
        const TextGrid& map = prefs.Prefs_etx_map;
        QSet<QString> types{QString()};
        for (int r = 1; r <= map.rowBound(); ++r)
            types.insert(map.at(r, 2).toLower());
        // Only a name the folder holds (in any case) is looked for on the disk, each once.
        QSet<QString> asked;
        for (const QString& type : std::as_const(types)) {
            const SavePlan plan = PlanSave(pathText, type, prefs, saved);
            if (!plan.saved || asked.contains(plan.name)) continue;
            asked.insert(plan.name);
            if (names && !names->names.contains(foldedName(plan.name))) continue;
            if (takenOrPending(folder + u'/' + plan.name)) return true;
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
        const std::optional<SaveTarget> place = PlaceSave(plan, write);
        if (!place) return {};
        const QString& target = place->path;
        LastSavedFile = target;
        if (!write) return {};

        // A body that went to its file as it arrived (beside the target) is that file already.
        const bool streamed = m_bodyFile && m_bodyFileIsTarget;
        const QDateTime modified = lastModified.isEmpty() ? QDateTime() : serverDate(lastModified);
        if (mode == SaveMode::WriteOnDiskPool) {
            // The writing, dating and the rename run on the disk pool (SaveThen). A streamed body goes
            // with its file, which the job holds from now on: a job given up removes it.
            auto job = std::make_shared<SaveJob>();
            job->target = target;
            job->root = place->root;
            job->folderKnown = place->folderKnown;
            if (streamed)
                job->written = std::move(m_bodyFile);
            else
                job->content = content;
            job->modified = modified;
            return {true, std::move(job)};
        }

        // 9. Written beside the target and renamed over it, so a crash or a full disk never leaves a half
        // file under the real name.
        PartFile own(QFileInfo(target).path());
        PartFile& file = streamed ? *m_bodyFile : own;
        if (const auto stop =
                prepareFile(target, place->root, place->folderKnown, file, streamed, content, modified)) {
            switch (stop->kind) {
            case SaveOutcome::Kind::Locked:
                return {};
            case SaveOutcome::Kind::FolderGone:
                // A folder of the way went away during the crawl: the way is found (or made) again.
                ForgetSavedFolders();
                return SaveFile(url, content, contentType, lastModified, mode);
            default:
                fail(stop->message, stop->path, stop->code);
            }
        }
        if (!file.renameTo(target))
            fail(QString::fromLocal8Bit(std::strerror(file.renameError())), target,
                 qint64(file.renameError()));
        if (InterfaceHandler) InterfaceHandler->Send_FileSaved(QueueIndex);
        return {};
    } catch (const HvFailure& f) {
        if (!f.isLoggedKind()) throw;
        LastSavedFile.clear();
        environment().LogException(tag, f.kind() + u'\n' + u'<' + pathText + u'>');
        // Nothing was written: the row shows the failure, not a finished file.
        if (write && InterfaceHandler) FailCurrentRow(f.kind());
        return {false, nullptr};
    } catch (const WriteFailure& failure) {
        // The file is lost, not the crawl: the error log names it, the row shows the failure and the
        // crawl's error count includes it.
        LastSavedFile.clear();
        environment().LogException(tag, failure.message + u'\n' + u'<' + failure.path + u'>');
        if (InterfaceHandler) FailRow(failure.code, failure.message, kWriteFailureKind);
        return {false, nullptr};
    }
}
