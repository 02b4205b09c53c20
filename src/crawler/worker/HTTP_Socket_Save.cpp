// Saving files: the address of a fetched file becomes a place in the download folder (the site's folder
// hierarchy, or one folder per host) and a file name completed with the extension of its type. Every
// part of the path comes from the server, so each is cleaned on its own and the result must lie inside
// the download folder.
//
// A save runs in three steps. The plan (PlanSave) works from the address, its type and the settings
// alone: whether the file is saved, its name and its folders. The place (PlaceSave) finds or makes those
// folders and applies the rule for existing files. The execution is the caller's choice (SaveMode): a
// probe, which only names the file; a write at once; or a write whose last steps (writing, dating, the
// rename into place) run on the engine's disk pool while the worker keeps its row (SaveThen). Whatever
// the header pass decided, the write itself asks SaveTargets::judge about what lies at the target just
// before it writes: a file the rule keeps ("overwrite if newer", "just skip it") is never replaced, a page
// included, and the row shows the rule's note.
#include "crawler/worker/HTTP_Socket.h"

#include "common/DateTools.h"
#include "common/Failures.h"
#include "common/Texts.h"
#include "common/qvToolbox.h"
#include "crawler/content/PageLinks.h"
#include "crawler/content/WebAddress.h"
#include "crawler/content/WorkerText.h"
#include "crawler/worker/CrawlEngine.h"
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
    // The rules the save applies where it places the file, and what the crawl had on its way into the
    // same target when the job left (a file of the crawl counts as there as much as one on the disk).
    std::shared_ptr<const CrawlSettings> settings;
    SaveTargets::FileThere crawlsOwn;
    std::weak_ptr<SaveTargets*> targets;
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
    // Kept: the rule for existing files keeps what lies at the target (its note in message).
    enum class Kind { Saved, Kept, Locked, FolderGone, Failed, Dropped };
    Kind kind = Kind::Saved;
    QString message;
    QString path;
    qint64 code = 0;
};

namespace {

// The steps of a save before its rename: the target's checks (a link in its place may not lead outside,
// the rule for existing files applied to what lies there now, a locked file is left alone), then the file
// beside it written (unless the body is in it already) and dated. Nothing: ready to be renamed into place,
// still open.
std::optional<HTTP_Socket::SaveOutcome> prepareFile(const QString& target, const QString& root,
                                                    bool folderKnown, PartFile& file, bool written,
                                                    const QByteArray& content, const QDateTime& modified,
                                                    const CrawlSettings& settings,
                                                    const SaveTargets::FileThere& crawlsOwn) {
    using Kind = HTTP_Socket::SaveOutcome::Kind;
    const QFileInfo targetInfo(target);
    if (targetInfo.isSymLink() && !inside(root, targetInfo.canonicalFilePath()))
        return HTTP_Socket::SaveOutcome{Kind::Failed,
                                        QStringLiteral("A link leads out of the download folder"), target, 0};
    // The last word on the rule: whatever the header pass saw (or did not ask), a file there now that the
    // rule keeps is kept. The size rules were the head's to judge.
    SaveTargets::FileThere there = SaveTargets::onDisk(target);
    if (!there.exists) there = crawlsOwn;
    const SaveTargets::Verdict verdict = SaveTargets::judge(settings, there, modified, std::nullopt);
    if (!verdict.write) return HTTP_Socket::SaveOutcome{Kind::Kept, verdict.note, target, 0};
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

// A file "just skip it" keeps, found at the rename.
HTTP_Socket::SaveOutcome keptThere(const CrawlSettings& settings, const QString& target) {
    const SaveTargets::Verdict verdict =
        SaveTargets::judge(settings, SaveTargets::FileThere{true, {}}, {}, std::nullopt);
    return {HTTP_Socket::SaveOutcome::Kind::Kept, verdict.note, target, 0};
}

// The last steps of a save, on the disk thread. Nothing here touches the worker. A job given up meanwhile
// is dropped, its temporary file with it.
HTTP_Socket::SaveOutcome finishFile(HTTP_Socket::SaveJob& job) {
    using Job = HTTP_Socket::SaveJob;
    std::optional<PartFile> own;
    if (!job.written) own.emplace(QFileInfo(job.target).path());
    PartFile& file = job.written ? *job.written : *own;
    if (const auto stop = prepareFile(job.target, job.root, job.folderKnown, file, bool(job.written),
                                      job.content, job.modified, *job.settings, job.crawlsOwn))
        return *stop;
    if (job.advance({Job::Writing}, Job::Renaming) != Job::Writing)
        return {HTTP_Socket::SaveOutcome::Kind::Dropped, {}, {}, 0};
    // "Just skip it" keeps a file that came meanwhile too: the rename itself does not replace one.
    const bool keepAny = job.settings->Prefs_FileHandling == 3;
    if (!file.renameTo(job.target, !keepAny)) {
        const int error = file.renameError();
        job.state.store(Job::Dropped, std::memory_order_release);
        if (keepAny && error == EEXIST) return keptThere(*job.settings, job.target);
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
    SaveTargets& targets = Engine().saveTargets();
    targets.onTheWay(job->target, job->modified);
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
            // does the text unless it is tried again (freeing a large one holds that thread up).
            job->written.reset();
            if (outcome.kind != SaveOutcome::Kind::FolderGone || job->retried) job->content = QByteArray();
            // Back on the event-loop thread, where the targets on their way and the worker live.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [job, box, ticket, outcome] {
                    if (const auto targets = job->targets.lock()) (*targets)->arrived(job->target);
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
        targets.arrived(job->target);
        m_row.save.reset();
        m_row.saved = nullptr;
        m_row.stage = RowStage::Idle;
    }
}

void HTTP_Socket::ReportSaved(const QString& target) {
    if (!InterfaceHandler) return;
    InterfaceHandler->Send_FileSaved(QueueIndex, target, SavePathText(SaveAddress()),
                                     std::exchange(m_pageUnsure, {}));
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
    if (was == SaveJob::Queued) Engine().saveTargets().arrived(job->target);
    const bool inPlace = was == SaveJob::Renaming || was == SaveJob::Renamed;
    if (inPlace && reportDone && InterfaceHandler) {
        // Already in place: its row is done, whatever ends the worker's run now.
        ReportSaved(job->target);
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
            if (InterfaceHandler) ReportSaved(job->target);
            done(true, job->failure);
            return;
        case SaveOutcome::Kind::Locked:
            done(true, job->failure);
            return;
        case SaveOutcome::Kind::Kept:
            LastSavedFile.clear();
            ShowKept(outcome.message);
            done(false, job->failure);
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

void HTTP_Socket::ShowKept(const QString& note) {
    if (!InterfaceHandler) return;
    InterfaceHandler->Send_UpdateListRow(QueueIndex, QueueColumn::State, Multilingua::kDone());
    InterfaceHandler->Send_UpdateListRow(QueueIndex, QueueColumn::Detail, note);
    InterfaceHandler->Send_UpdateListRow(QueueIndex, QueueColumn::Status, Multilingua::kSkipped());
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

    // 8. The rule for a file that exists already: what lies at the target (the header pass judges it), or
    // for "rename" a name nothing takes.
    SaveTargets& targets = Engine().saveTargets();
    switch (settings().Prefs_FileHandling) {
    case 1:
    case 3: {
        SaveTargets::FileThere there = SaveTargets::onDisk(target);
        if (!there.exists) there = targets.pending(target);
        File_Exists = there.exists;
        File_ModificationDate = there.modified;
        break;
    }
    case 2:
        if (folderExists) {
            const QString ext = qvToolbox::File_GetExtension(name);
            const qsizetype dot = ext.isEmpty() ? -1 : wt::indexOf(name, u'.' + ext);
            const QString stem = dot < 0 ? name : name.left(dot);
            const QString tail = ext.isEmpty() ? QString() : u'.' + ext;
            QString candidate = fitStem(stem, tail);
            for (qint64 k = 1; targets.taken(folder + u'/' + candidate); ++k) {
                candidate = fitStem(stem, QStringLiteral(" #") + QString::number(k) + tail);
                BackgroundTask();
            }
            target = folder + u'/' + candidate;
        }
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
    if (write) targets.noteTaken(target);
    return SaveTarget{target, root, folderKnown};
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
        SaveTargets& targets = Engine().saveTargets();
        const SaveTargets::Listing listing = targets.listing(folder, m_folderNamesSince);
        // Not read yet: the save alone decides, which costs at most this file's transfer.
        if (listing == SaveTargets::Listing::Reading) return false;
        const bool listed = listing == SaveTargets::Listing::Listed;
        if (listed && !targets.mayHoldNameFrom(folder, withoutControls(plainName(path)))) return false;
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
            if (listed && !targets.holds(folder, plan.name)) continue;
            if (targets.taken(folder + u'/' + plan.name)) return true;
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
            job->settings = m_settings;
            job->crawlsOwn = Engine().saveTargets().pending(target);
            job->targets = Engine().saveTargets().handle();
            return {true, std::move(job)};
        }

        // 9. Written beside the target and renamed over it, so a crash or a full disk never leaves a half
        // file under the real name.
        PartFile own(QFileInfo(target).path());
        PartFile& file = streamed ? *m_bodyFile : own;
        if (const auto stop = prepareFile(target, place->root, place->folderKnown, file, streamed, content,
                                          modified, settings(), Engine().saveTargets().pending(target))) {
            switch (stop->kind) {
            case SaveOutcome::Kind::Locked:
                return {};
            case SaveOutcome::Kind::Kept:
                LastSavedFile.clear();
                ShowKept(stop->message);
                return {false, nullptr};
            case SaveOutcome::Kind::FolderGone:
                // A folder of the way went away during the crawl: the way is found (or made) again.
                ForgetSavedFolders();
                return SaveFile(url, content, contentType, lastModified, mode);
            default:
                fail(stop->message, stop->path, stop->code);
            }
        }
        const bool keepAny = settings().Prefs_FileHandling == 3;
        if (!file.renameTo(target, !keepAny)) {
            if (keepAny && file.renameError() == EEXIST) {
                LastSavedFile.clear();
                ShowKept(keptThere(settings(), target).message);
                return {false, nullptr};
            }
            fail(QString::fromLocal8Bit(std::strerror(file.renameError())), target,
                 qint64(file.renameError()));
        }
        ReportSaved(target);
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
