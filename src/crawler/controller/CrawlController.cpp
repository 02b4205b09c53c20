// The crawl document: construction, the run state, start, pause, cancel, the end of a crawl and the pool.
#include "crawler/controller/CrawlController.h"

#include "common/Failures.h"
#include "common/Texts.h"
#include "crawler/content/PageLinks.h"
#include "crawler/content/WebAddress.h"
#include "crawler/controller/MaskFormat.h"
#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/HTTP_Socket.h"
#include "crawler/worker/HTTP_TimeOut.h"
#include "crawler/worker/PartFileSweep.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QMetaObject>

namespace {
// Ticks (1/60 s) of a clock that never goes backwards.
qint64 systemTicks() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed() * 60 / 1000;
}
} // namespace

CrawlController::CrawlController(CrawlView* view, std::shared_ptr<const CrawlEnvironment> environment,
                                 QObject* parent)
    : QObject(parent), m_view(checkedPtr(view)),
      m_environment(environment ? std::move(environment) : std::make_shared<const CrawlEnvironment>()),
      m_queue(new QueueModel(this)), m_turns(new WorkInTurns(this)) {
    bindHandlers();
    if (CrawlSettingsFeed* feed = m_environment->settings) {
        m_settings = feed->current();
        connect(feed, &CrawlSettingsFeed::changed, this,
                [this](const std::shared_ptr<const CrawlSettings>& settings) {
                    Event_SettingsChanged(settings);
                });
    } else {
        m_settings = std::make_shared<const CrawlSettings>();
    }
}

CrawlController::~CrawlController() {
    // Its window ended the crawl, its pages' links with it; the engine may be gone by now.
    m_savedLinks->clear();
    EndCrawlSilently();
    // Workers go before the callback object they point at; nothing they still report reaches this crawl.
    InterfaceHandler = HTTP_InterfaceHandler();
    delete HTTPTimer;
    HTTPTimer = nullptr;
    const auto workers = findChildren<HTTP_Socket*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(workers);
}

bool CrawlController::guarded(const QString& tag, const std::function<void()>& fn) const {
    return ::guarded(m_environment->logException, tag, fn);
}

std::shared_ptr<const CrawlSettings> CrawlController::crawlSettings() const {
    if (m_settings->Prefs_ExtractLinks == Prefs_ExtractLinks && m_settings->Prefs_Auth == Prefs_Auth)
        return m_settings;
    auto own = std::make_shared<CrawlSettings>(*m_settings);
    own->Prefs_ExtractLinks = Prefs_ExtractLinks;
    own->Prefs_Auth = Prefs_Auth;
    return own;
}

qint64 CrawlController::ticks() const {
    return m_ticks ? m_ticks() : systemTicks();
}

void CrawlController::bindHandlers() {
    using H = HTTP_InterfaceHandler;
    H& h = InterfaceHandler;
    h.FileDownloadDone = [this](H& s, qint64 row, const QString& type, const QString& file, qint64 bytes) {
        InterfaceHandler_FileDownloadDone(s, row, type, file, bytes);
    };
    h.UpdateProgress = [this](H& s, const QString& text) { InterfaceHandler_UpdateProgress(s, text); };
    h.NewURL = [this](H& s, const QString& a, const QString& f, const QString& host, const QString& ref,
                      qint64 secure) { InterfaceHandler_NewURL(s, a, f, host, ref, secure); };
    h.SelectionLock = [this](H& s, qint64 row, qint64 w) { InterfaceHandler_SelectionLock(s, row, w); };
    h.SelectionRelease = [this](H& s, qint64 w, qint64 row) { InterfaceHandler_SelectionRelease(s, w, row); };
    h.Finish = [this](H& s, const QString& m, const QString& p) { InterfaceHandler_Finish(s, m, p); };
    h.UpdateListRow = [this](H& s, qint64 row, qint64 col, const QString& text) {
        InterfaceHandler_UpdateListRow(s, row, col, text);
    };
    h.GetListCount = [this](H& s) { return InterfaceHandler_GetListCount(s); };
    h.GetListData = [this](H& s, qint64 row, qint64 col) {
        return InterfaceHandler_GetListData(s, row, col);
    };
    h.UpdateDocumentIcon = [this](H& s, const QString& type, const QString& file) {
        InterfaceHandler_UpdateDocumentIcon(s, type, file);
    };
    h.SetListRowPicture = [this](H& s, qint64 row, const QString& p) {
        InterfaceHandler_SetListRowPicture(s, row, p);
    };
    h.AddRowToList = [this](H& s) { return InterfaceHandler_AddRowToList(s); };
    h.UpdateTotalDownloaded = [this](H& s, qint64 bytes) {
        InterfaceHandler_UpdateTotalDownloaded(s, bytes);
    };
    h.CancelDump = [this](H& s) { InterfaceHandler_CancelDump(s); };
    h.IncrementErrorCount = [this](H& s) { InterfaceHandler_IncrementErrorCount(s); };
    h.FileSaved = [this](H&, qint64, const QString& path) {
        // Rows that save to one file (a site's "/" and its "/index.html") write it over: it counts once.
        const QByteArray key = path.toUtf8();
        if (m_savedFiles.contains(key)) return;
        m_savedFiles.insert(key);
        ++TotalFilesSaved;
    };
    h.FileSavedFrom = [this](H&, const QString& path, const QString& savedFrom) {
        if (settings().Prefs_Relink == 1) m_savedLinks->saved(savedFrom, path);
    };
    h.FileMovedTo = [this](H&, const QString& savedFrom, const QString& movedTo) {
        if (settings().Prefs_Relink == 1) m_savedLinks->moved(savedFrom, movedTo);
    };
    h.FileNotSaved = [this](H&, const QString& savedFrom) {
        if (settings().Prefs_Relink == 1) m_savedLinks->ended(savedFrom);
    };
    h.SavedLinks = [this](H&) {
        return settings().Prefs_Relink == 1 ? std::shared_ptr<UnsureLinks::Account>(m_savedLinks) : nullptr;
    };
    h.EndedFiles = [this](H&) { return m_savedLinks->endedFiles(); };
    h.RunInTurns = [this](H&, std::function<bool(const QDeadlineTimer&)> step) {
        m_turns->add(std::move(step));
    };
    h.isEmailDuplicate = [this](H& s, const QString& a, const QString& page, const QString& title) {
        return InterfaceHandler_isEmailDuplicate(s, a, page, title);
    };
    h.isURLDuplicate = [this](H& s, const QString& a) { return InterfaceHandler_isURLDuplicate(s, a); };
    h.isURLAdmitted = [this](H&, const QByteArray& key) { return gAddressBase.contains(key); };
    h.FileDownloadError = [this](H& s, qint64 row, qint64 code, const QString& text, qint64 kind) {
        InterfaceHandler_FileDownloadError(s, row, code, text, kind);
    };
    h.GetLastIndex = [this](H& s) { return InterfaceHandler_GetLastIndex(s); };
    h.isPaused = [this](H& s) { return InterfaceHandler_isPaused(s); };
    h.isCancelled = [this](H& s) { return InterfaceHandler_isCancelled(s); };
    h.UpdateSecure = [this](H& s, bool secure) { InterfaceHandler_UpdateSecure(s, secure); };
    h.isEmailValid = [this](H& s, const QString& a, const QString& page, const QString& title, qint64 row) {
        return InterfaceHandler_isEmailValid(s, a, page, title, row);
    };
}

// ---- State ------------------------------------------------------------------------------------------------

QString CrawlController::PushStartCaption() const {
    switch (m_state) {
    case CrawlState::Running:
        return kStandardButtons::kCancelBtn();
    case CrawlState::Paused:
        return kStandardButtons::kResumeBtn();
    case CrawlState::Cancelling:
        return Multilingua::kCancelling();
    case CrawlState::Idle:
        break;
    }
    return Multilingua::kDump();
}

void CrawlController::enterState(CrawlState state) {
    m_state = state;
    if (state != CrawlState::Idle) return;
    // Settings that changed during the crawl are the next crawl's; the harvesting a crawl start asked
    // for was that crawl's alone.
    if (m_pendingSettings)
        m_settings = std::move(m_pendingSettings);
    else if (m_settingsBeforeHarvest)
        m_settings = std::move(m_settingsBeforeHarvest);
    m_settingsBeforeHarvest.reset();
}

void CrawlController::Event_SettingsChanged(std::shared_ptr<const CrawlSettings> settings) {
    if (!settings) return;
    if (m_state == CrawlState::Idle) {
        m_settings = std::move(settings);
        m_pendingSettings.reset();
    } else {
        m_pendingSettings = std::move(settings);
    }
}

void CrawlController::setActivity(bool held) {
    qvToolbox::Application_SetAppNapStatus(!held, gProcess_Activity, gProcess_Info,
                                           m_environment->logException);
}

// ---- Window events ----------------------------------------------------------------------------------------

void CrawlController::Event_Opening() {
    Status_isPaused = false;
    Status_isCancelled = false;
    gAddressBase.clear();
    gEmailBase.clear();
    m_redirectTargets.clear();
    URLHistory_Load();
    Prefs_ExtractLinks = dumpTypeNow();
    Interface_SelectDumpType();
}

void CrawlController::Event_Closing() {
    EndCrawlSilently();
    environment().StoreDumpType(Prefs_ExtractLinks);
}

void CrawlController::EndCrawlSilently() {
    Status_isCancelled = true;
    Status_isPaused = false;
    if (HTTPTimer) HTTPTimer->setMode(0);
    for (int i = 0; i < HTTPSocket.size(); ++i) {
        if (HTTPSocket[i]) HTTPSocket[i]->isCancelled = true;
        shutWorker(i);
    }
    if (gProcess_Activity) setActivity(false);
    enterState(CrawlState::Idle);
    // A crawl ended by its window's close (or the program's quit) leaves its pages' links as a Stop does.
    FixSavedLinks();
}

// ---- Pause and cancel -------------------------------------------------------------------------------------

void CrawlController::Dump_Pause() {
    // Only a running crawl can rest; the window offers the command only then.
    if (m_state != CrawlState::Running) return;
    Status_isPaused = true;
    m_view->focusAddress();
    enterState(CrawlState::Paused);
    m_view->setDumpCaption(kStandardButtons::kResumeBtn());
    m_view->setToolEnabled(CrawlView::Tool::DumpButton, true);
    m_view->setToolEnabled(CrawlView::Tool::StopButton, true);
    m_view->setToolEnabled(CrawlView::Tool::PauseButton, false);
    Dump_Finish(kErrors::kStatus_DownloadPaused(), QStringLiteral("IconNote"));
    m_view->updateMenus();
}

void CrawlController::Dump_Cancel() {
    guarded(QStringLiteral("[Dlg_Harvelon] Dump_Cancel (method)"), [&] {
        Status_isCancelled = true;
        for (HTTP_Socket* worker : std::as_const(HTTPSocket))
            if (worker) worker->Cancel();
        m_view->focusAddress();
        enterState(CrawlState::Cancelling);
        m_view->setToolEnabled(CrawlView::Tool::DumpButton, false);
        m_view->setToolEnabled(CrawlView::Tool::StopButton, false);
        m_view->setToolEnabled(CrawlView::Tool::PauseButton, false);
        Status_isPaused = false;
        setActivity(false);
        m_view->updateMenus();
    });
}

void CrawlController::StopCommand() {
    m_cancelledByUser = true;
    Dump_Cancel();
    Dump_Finish(kErrors::kStatus_DownloadCanceledByUser(), QStringLiteral("IconStop"));
}

// ---- Crawl end --------------------------------------------------------------------------------------------

void CrawlController::shutWorker(int slot) {
    HTTP_Socket* worker = HTTPSocket.value(slot);
    if (!worker) return;
    // Nothing of the worker's is renamed into place any more, and no temporary file of it stays.
    worker->Shut();
    HTTPSocket[slot] = nullptr;
    // The worker may be the one whose call brought us here: it goes once its call has returned.
    worker->deleteLater();
}

// A worker whose run ended among its page's links counts until its page is settled: it says so by another
// Finish, and only then is it let go, the crawl ended or the pool rebuilt (which would drop the page).
bool CrawlController::anyWorkerOnRun() const {
    for (HTTP_Socket* worker : HTTPSocket)
        if (worker && (worker->isConnected || worker->isFinishingPage())) return true;
    return false;
}

// A row waits when nobody holds it, or when the worker whose number it holds has left the pool: such a
// claim can never be finished by anyone.
bool CrawlController::pendingRowsLeft() const {
    if (m_queue->pendingCount() > 0) return true;
    for (int row : m_queue->claimedRows()) {
        const int w = m_queue->claimant(row);
        if (w >= HTTPSocket.size() || !HTTPSocket[w]) return true;
    }
    return false;
}

void CrawlController::Dump_Finish(const QString& message, const QString& picture) {
    bool restart = false;
    guarded(QStringLiteral("[Dlg_Harvelon] Dump_Finish (method)"), [&] {
        bool endingAllowed = true;
        for (int i = 0; i < HTTPSocket.size(); ++i) {
            if (!HTTPSocket[i]) continue;
            if (HTTPSocket[i]->isConnected || HTTPSocket[i]->isFinishingPage())
                endingAllowed = false;
            else
                shutWorker(i);
        }
        const bool runningOrPaused = m_state == CrawlState::Running || Status_isPaused;
        const bool cancellingOrPaused = m_state == CrawlState::Cancelling || Status_isPaused;
        if (runningOrPaused && pendingRowsLeft()) endingAllowed = false;

        if (cancellingOrPaused) {
            for (int i = 0; i < HTTPSocket.size(); ++i)
                shutWorker(i);
            const int rows = m_queue->count();
            if (Status_isPaused) {
                for (int r = m_queue->firstNotDoneFrom(0); r >= 0 && r < rows;
                     r = m_queue->firstNotDoneFrom(r + 1)) {
                    m_queue->setCell(r, QueueColumn::Detail, QString());
                    m_queue->setCell(r, QueueColumn::Status, QString());
                    m_queue->setCell(r, QueueColumn::State, QString());
                }
            } else {
                const QString cancelled = Multilingua::kCancelled();
                const QString stop = QStringLiteral("IconStop");
                for (int r = m_queue->firstNotDoneFrom(0); r >= 0 && r < rows;
                     r = m_queue->firstNotDoneFrom(r + 1)) {
                    m_queue->setCell(r, QueueColumn::Status, cancelled);
                    m_queue->setCell(r, QueueColumn::State, cancelled);
                    m_queue->setPicture(r, stop);
                }
                const QString processing = Multilingua::kProcessing();
                const QString done = Multilingua::kDone();
                for (int r = 0; r < rows; ++r)
                    if (m_queue->isDone(r) &&
                        m_queue->cell(r, QueueColumn::Status).compare(processing, Qt::CaseInsensitive) == 0)
                        m_queue->setCell(r, QueueColumn::Status, done);
            }
            endingAllowed = true;
        }

        if (!endingAllowed) {
            // Every worker has closed but rows still wait (rows released below the reach of the last walks,
            // claims of workers that are gone): the crawl goes on with a new pool instead of waiting forever.
            restart = m_state == CrawlState::Running && !anyWorkerOnRun();
            return;
        }

        if (HTTPTimer) HTTPTimer->setMode(0);
        m_queue->flush();
        // A paused crawl may still save the files its pages link.
        if (!Status_isPaused) FixSavedLinks();

        if (!Status_isPaused) {
            m_view->setAuthEnabled(true);
            enterState(CrawlState::Idle);
            m_view->setDumpCaption(Multilingua::kDump());
            m_view->setToolEnabled(CrawlView::Tool::DumpButton, true);
            m_view->setToolEnabled(CrawlView::Tool::StopButton, false);
            m_view->setToolEnabled(CrawlView::Tool::PauseButton, false);
            m_view->setToolEnabled(CrawlView::Tool::AuthenticationButton, true);
            m_view->setToolEnabled(CrawlView::Tool::PreferencesButton, true);
            m_view->setProgressVisible(false);
            m_view->setCanvasPicture(CrawlView::Canvas::CV_Secure, QString());
            m_view->setLabelText(CrawlView::Label::ST_ConnectionStatus, GenericStatus::kStatus_Idle());
            m_view->setCanvasPicture(CrawlView::Canvas::CV_ConnectionStatus, QStringLiteral("IconUnplugged"));
            // Only the user's cancel speaks for itself; a worker that gave up says why, with its picture.
            if (Status_isCancelled && !Status_InvalidURL && m_cancelledByUser) {
                m_view->setLabelText(CrawlView::Label::ST_GeneralStatus,
                                     kErrors::kStatus_DownloadCanceledByUser());
                m_view->setCanvasPicture(CrawlView::Canvas::Canvas1, QStringLiteral("IconStop"));
            } else {
                m_view->setLabelText(CrawlView::Label::ST_GeneralStatus, message);
                m_view->setCanvasPicture(CrawlView::Canvas::Canvas1, picture);
            }
            m_view->setAddressEnabled(true);
            setDownloadCount();
            if (!environment().ApplicationActive()) {
                m_view->requestAttention();
            } else if (!Status_isCancelled && Status_FinishSound) {
                Status_FinishSound = false;
                m_view->beep();
            }
        } else {
            m_view->setLabelText(CrawlView::Label::ST_GeneralStatus, message);
            m_view->setCanvasPicture(CrawlView::Canvas::Canvas1, picture);
            m_view->setProgressValue(0);
            m_view->setProgressMaximum(0);
            m_lastPercent = 0;
        }
        m_view->focusAddress();
        setActivity(false);
        m_view->updateMenus();
    });
    // Restarting from inside a closing worker's call would build the new pool on top of its stack.
    if (restart)
        QMetaObject::invokeMethod(
            this, [this] { restartPool(); }, Qt::QueuedConnection);
}

void CrawlController::FixSavedLinks() {
    SavedLinks::Work work = m_savedLinks->takeWork();
    CrawlEngine* engine = m_environment->engine;
    if (work.isEmpty() || !engine) return;
    // The pages are written again on the disk pool, a few at a time on each of its threads, while the end
    // of the crawl is shown; a quit meanwhile finishes them first.
    constexpr size_t kPagesPerJob = 16;
    for (size_t from = 0; from < work.pages.size(); from += kPagesPerJob) {
        const size_t to = std::min(work.pages.size(), from + kPagesPerJob);
        std::vector<SavedLinks::PageFix> pages(std::make_move_iterator(work.pages.begin() + qsizetype(from)),
                                               std::make_move_iterator(work.pages.begin() + qsizetype(to)));
        m_linkFixUps->fetch_add(1, std::memory_order_acq_rel);
        const bool queued = engine->queueDiskToFinish(
            [pages = std::move(pages), changes = work.changes, fixing = m_linkFixUps,
             written = m_linkPagesWritten] {
                written->fetch_add(SavedLinks::fixPages(pages, *changes), std::memory_order_acq_rel);
                fixing->fetch_sub(1, std::memory_order_acq_rel);
            },
            &InterfaceHandler);
        if (!queued) m_linkFixUps->fetch_sub(1, std::memory_order_acq_rel);
    }
}

void CrawlController::restartPool() {
    if (m_state != CrawlState::Running || anyWorkerOnRun() || !pendingRowsLeft()) return;
    guarded(QStringLiteral("[Dlg_Harvelon] ConnectToHost (method)"), [&] {
        // Nobody is on a run, so every claim left in the queue is stale.
        for (int row : m_queue->claimedRows()) {
            m_queue->setCell(row, QueueColumn::Detail, QString());
            m_queue->setCell(row, QueueColumn::Status, QString());
            m_queue->setCell(row, QueueColumn::State, QString());
        }
        const int first = m_queue->firstPendingFrom(0);
        Status_CurrentIndex = qMax(0, first - 1);
        Status_isPaused = true; // the queue is seeded: the pool adds no start row
    });
    startPool(PoolStart::Restart);
}

// Which settings a crawl reads anew, and when. A crawl runs on the settings snapshot (settings()), which
// the window takes while idle and keeps from the crawl's start to its end: every pool of the crawl, at
// its start, at a resume and when rebuilt while it runs, shares that one value, and settings changed
// meanwhile wait until the crawl is over (a resume included, so the resumed crawl works as it began).
// These alone are read from the application's settings as they are now, whatever the snapshot holds:
// - the dispatch period, at a start and at a resume (startPool), so a period changed while paused
//   applies, and a pool rebuilt while the crawl runs keeps the period its start or resume read;
// - the application's records: the address lists whenever they are looked at (the history rows built,
//   a start address checked and seeded), the history's length when the history is written;
// - the dump type a window opens with (Event_Opening), which is then the window's own.
namespace {
std::shared_ptr<const CrawlSettings> settingsNow(const CrawlEnvironment& environment,
                                                 const std::shared_ptr<const CrawlSettings>& snapshot) {
    return environment.settings ? environment.settings->current() : snapshot;
}
} // namespace

qint64 CrawlController::dispatchPeriodNow() const {
    return settingsNow(*m_environment, m_settings)->Prefs_Bandwidth;
}

TextGrid CrawlController::addressListsNow() const {
    return settingsNow(*m_environment, m_settings)->Prefs_URL_List;
}

qint64 CrawlController::historyLengthNow() const {
    return settingsNow(*m_environment, m_settings)->Prefs_HistoryMaximun;
}

qint64 CrawlController::dumpTypeNow() const {
    return settingsNow(*m_environment, m_settings)->Prefs_ExtractLinks;
}

void CrawlController::startPool(PoolStart start) {
    if (start != PoolStart::Restart) m_dispatchPeriod = dispatchPeriodNow();
    if (HTTPTimer) {
        HTTPTimer->setMode(0);
        HTTPTimer->deleteLater();
    }
    HTTPTimer = new HTTP_Timer(this, m_dispatchPeriod, 2, this);
    ConnectToHost();
}

void CrawlController::setDownloadCount() {
    m_view->setLabelText(CrawlView::Label::ST_DownloadCount, downloadCountText());
}

void CrawlController::InterfaceHandler_Finish(HTTP_InterfaceHandler&, const QString& message,
                                              const QString& picture) {
    QString text = message;
    QString shown = picture;
    if (text.compare(kErrors::kStatus_DownloadComplete(), Qt::CaseInsensitive) == 0) {
        if (!Status_isPaused && TotalFilesSaved == 0 && startRowFailed()) {
            // Nothing saved because the start itself failed (a host that does not resolve, a port nobody
            // listens on, an error status): that is no completed download. (A pause keeps its own end.)
            text = QStringLiteral("A fatal error ocurred. Check URL and retry.");
            shown = QStringLiteral("IconAlert");
        } else {
            // The files this crawl actually wrote, not its queue rows: a crawl that saved nothing says so.
            const qsizetype percent = text.indexOf(QLatin1Char('%'));
            if (percent >= 0)
                text.replace(percent, 1, FormatMask(double(TotalFilesSaved), QStringLiteral("###,###,###")));
        }
    }
    Dump_Finish(text, shown);
}

bool CrawlController::startRowFailed() const {
    if (m_queue->count() == 0 || !m_queue->isDone(0)) return false;
    return m_queue->cell(0, QueueColumn::ErrorMarker) == GenericStrings::kError() ||
           m_queue->picture(0) == QLatin1String("IconAlert");
}

void CrawlController::InterfaceHandler_CancelDump(HTTP_InterfaceHandler&) {
    Dump_Cancel();
}

bool CrawlController::InterfaceHandler_isPaused(HTTP_InterfaceHandler&) {
    return Status_isPaused;
}

bool CrawlController::InterfaceHandler_isCancelled(HTTP_InterfaceHandler&) {
    return Status_isCancelled;
}

// ---- Crawl start ------------------------------------------------------------------------------------------

namespace {
// The title a new window gets before anything is typed: "untitled" alone or with a blank and a number.
bool isUntitledTitle(const QString& title) {
    const QString untitled = GenericStrings::kUntitled();
    if (title.compare(untitled, Qt::CaseInsensitive) == 0) return true;
    if (!title.startsWith(untitled + QLatin1Char(' '), Qt::CaseInsensitive)) return false;
    const QString number = title.mid(untitled.size() + 1);
    if (number.isEmpty()) return false;
    for (QChar ch : number)
        if (!ch.isDigit()) return false;
    return true;
}
} // namespace

bool CrawlController::CheckStartURL() {
    bool answer = false;
    guarded(QStringLiteral("[Dlg_Harvelon] CheckStartURL (method)"), [&] {
        QString text = m_view->addressText().trimmed();
        Status_List.clear();
        if (text.isEmpty()) {
            const QString title = m_view->windowTitle().trimmed();
            if (!title.isEmpty() && !isUntitledTitle(title)) text = title;
        }
        if (text.isEmpty()) return;
        if (List_IsValid(text)) {
            const QString first = List_GetFirstURL(text);
            // A list with no enabled address has nothing to crawl.
            if (first.isEmpty()) return;
            if (!seedsWithinLimit(text, true)) return;
            Status_StartURL = PageLinks::webReading(first);
            Status_List = text;
        } else {
            // The address as a browser reads it ("http://host:81\@other/" is a path on host), so that
            // the address shown, kept and crawled is one.
            text = PageLinks::webReading(text);
            // Only web addresses are crawled: "ftp://host/" must not become a host named "ftp:".
            if (URL_hasOtherScheme(text)) return;
            if (!seedsWithinLimit(text, false)) return;
            // A password typed into the address serves the crawl (Status_StartURL) but is never kept or
            // shown: the history, the address box and the queue get the address with the user name only.
            Status_UserURL = WebAddress::withoutPassword(text);
            Status_StartURL = text;
            Status_List.clear();
        }
        answer = true;
    });
    return answer;
}

void CrawlController::Dump_Start() {
    const bool finished = guarded(QStringLiteral("[Dlg_Harvelon] Dump_Start (method)"), [&] {
        m_view->focusAddress();
        m_view->selectAddressText(0, int(m_view->addressText().size()));
        Status_isCancelled = false;
        Status_InvalidURL = false;
        Status_FinishSound = true;
        m_cancelledByUser = false;

        if (!CheckStartURL()) {
            m_view->beep();
            Status_InvalidURL = true;
            Dump_Cancel();
            Dump_Finish(kErrors::kError_URLInvalid(), QStringLiteral("IconStop"));
            return;
        }
        if (m_state != CrawlState::Idle && !Status_isPaused) {
            if (m_state == CrawlState::Running) StopCommand();
            return;
        }

        enterState(CrawlState::Running);
        m_view->setToolEnabled(CrawlView::Tool::DumpButton, false);
        m_view->setToolEnabled(CrawlView::Tool::StopButton, true);
        m_view->setToolEnabled(CrawlView::Tool::PauseButton, true);
        m_view->setToolEnabled(CrawlView::Tool::AuthenticationButton, false);
        m_view->setToolEnabled(CrawlView::Tool::PreferencesButton, false);
        m_view->setAddressEnabled(false);
        m_view->updateMenus();

        setActivity(true);

        // Seeding a fresh start marks the queue as seeded the way a pause does: ask once, before it.
        const bool resuming = Status_isPaused;
        if (!resuming) {
            // Temporary files that a killed run left in the download folder are nobody's now; those a crawl
            // in another window writes are held and stay. A large folder is walked on the disk pool, never
            // here; the walk stops when the engine shuts down.
            CrawlEngine* engine = m_environment->engine;
            if (const QString& folder = settings().Prefs_Download_Path; engine && !folder.isEmpty())
                engine->queueDisk(
                    [engine, folder = QDir(folder).absolutePath()] {
                        PartFileSweep::sweep(folder, [engine] { return engine->isAccepting(); });
                    },
                    &InterfaceHandler);
            m_queue->removeAll();
            gAddressBase.clear();
            m_redirectTargets.clear();
            if (!Status_List.isEmpty()) {
                List_AddAll(Status_List);
            } else {
                ProcessURL(Status_StartURL);
                URLHistory_Add(Status_UserURL);
            }
            m_view->setLabelText(CrawlView::Label::ST_ConnectionStatus, Multilingua::kStarting());
            m_view->setLabelText(CrawlView::Label::ST_DownloadCount, QStringLiteral("-/-"));
            m_view->setLabelText(CrawlView::Label::StaticCurrentRate, QStringLiteral("0"));
            m_view->setLabelText(CrawlView::Label::StaticRate, QStringLiteral("0"));
            m_view->setLabelText(CrawlView::Label::StaticTiempo, QStringLiteral("0"));
            m_view->setLabelText(CrawlView::Label::ST_GeneralStatus, QString());
            m_view->setLabelText(CrawlView::Label::ED_Errors, QString());
            Tiempo = 0;
            TotalDownloaded = 0;
            HTTP_Errors = 0;
            m_view->setProgressVisible(true);
            m_view->setProgressValue(0);
            m_view->setProgressMaximum(0);
            m_lastPercent = 0;
            // Figures are formatted afresh for each crawl (the language may have changed since the last).
            m_countFiles = m_countRows = m_currentBytes = m_shownSeconds = -1;
            m_figures = std::make_shared<Figures>();
            StartChrono = ticks();
            TotalFilesDumped = 0;
            TotalFilesSaved = 0;
            m_savedFiles.clear();
            m_savedLinks = std::make_shared<SavedLinks::Ledger>();
            m_view->setAuthEnabled(false);
            Status_CurrentIndex = 0;
            if (m_view->isCommandKeyDown()) {
                // This crawl, resumes included, harvests addresses.
                auto harvesting = std::make_shared<CrawlSettings>(*m_settings);
                harvesting->Prefs_LogEmails = 1;
                if (!m_settingsBeforeHarvest) m_settingsBeforeHarvest = m_settings;
                m_settings = std::move(harvesting);
                Mail_Init();
            }
        } else {
            m_view->setDumpCaption(Multilingua::kDump());
            // Rows put back by the pause may lie below the cursor; the walks must reach them.
            const int firstPending = m_queue->firstPendingFrom(0);
            if (firstPending >= 0)
                Status_CurrentIndex = qMin(Status_CurrentIndex, qint64(qMax(0, firstPending - 1)));
        }

        m_view->setCanvasPicture(CrawlView::Canvas::CV_ConnectionStatus, QStringLiteral("IconPlugged"));
        startPool(resuming ? PoolStart::Resume : PoolStart::Start);
    });
    // A failure in the middle of a start must not leave the window "running" with nothing behind it.
    if (!finished && m_state == CrawlState::Running && !anyWorkerOnRun()) {
        Status_InvalidURL = true;
        Dump_Cancel();
        Dump_Finish(kErrors::kError_URLInvalid(), QStringLiteral("IconStop"));
    }
}

// ---- Worker pool ------------------------------------------------------------------------------------------

void CrawlController::ConnectToHost() {
    const bool built = guarded(QStringLiteral("[Dlg_Harvelon] ConnectToHost (method)"), [&] {
        for (int i = 0; i < HTTPSocket.size(); ++i)
            shutWorker(i);
        const qint64 highest = m_settings->Prefs_Connections;
        HTTPSocket = QList<HTTP_Socket*>(qMax<qint64>(0, highest + 1), nullptr);

        // A seeded queue (a range, a list, a resume) starts from its first row, never from the typed text.
        const bool seeded = Status_isPaused && m_queue->count() > 0;
        QString startUrl = seeded ? m_queue->cell(0, QueueColumn::Address) : Status_StartURL;
        // Row 0 shows the start address without its password; the crawl still has it.
        if (seeded && startUrl == WebAddress::withoutPassword(Status_StartURL)) startUrl = Status_StartURL;

        // Every worker of the pool runs with the same value: nothing changes it while they run.
        const std::shared_ptr<const CrawlSettings> shared = crawlSettings();
        for (qint64 i = 0; i <= highest; ++i) {
            HTTP_Socket* w = m_workerFactory ? m_workerFactory(startUrl, i, &InterfaceHandler)
                                             : new HTTP_Socket(startUrl, i, &InterfaceHandler, m_environment);
            checkedPtr(w)->setParent(this);
            HTTPSocket[i] = w;
            // Transfers, pages and files run on the environment's engine, off the window's thread.
            w->setEnvironment(m_environment);
            w->setSettings(shared);
            w->Init();
        }

        if (!seeded) {
            const int row = m_queue->appendRow(QString());
            m_queue->setPicture(row, QStringLiteral("Icon_Server"));
            m_queue->setCell(row, QueueColumn::Address, WebAddress::withoutPassword(Status_StartURL));
            m_queue->setCell(row, QueueColumn::Shown, WebAddress::withoutPassword(Status_StartURL));
            m_queue->setCell(row, QueueColumn::Secure,
                             URL_isSecure(Status_StartURL) ? QStringLiteral("1") : QStringLiteral("0"));
            m_queue->setCell(row, QueueColumn::Referer, checkedPtr(HTTPSocket.value(0))->CurrentReferer);
            recordSeen(Status_StartURL);
        }
        Status_isPaused = false;

        HTTP_Socket* first = HTTPSocket.value(0);
        if (!first) throw OutOfBoundsException();
        if (m_queue->count() > 0 && m_queue->isPending(0)) {
            // Worker 0 fetches row 0 without walking the queue: it holds the row from the start, so no
            // other worker can take it too.
            m_queue->setCell(0, QueueColumn::State, QStringLiteral("0"));
            first->QueueIndex = 0;
            first->HTTP_SetSecurity();
            first->isLocked = true;
            first->Connect();
        } else {
            // Row 0 is finished (a resume or a restart): worker 0 takes the next waiting row like the others.
            first->isLocked = true;
            first->isConnected = true;
            first->GotoNextURLinList();
        }
    });
    // A pool that could not be built leaves nobody to fetch the waiting rows: end the crawl instead of
    // showing it running forever.
    if (!built && m_state == CrawlState::Running && !anyWorkerOnRun()) {
        Status_InvalidURL = true;
        Dump_Cancel();
        Dump_Finish(kErrors::kError_URLInvalid(), QStringLiteral("IconStop"));
    }
}

// ---- What the dispatch timer reads ------------------------------------------------------------------------

qint64 CrawlController::Timer_QueueRowCount() {
    return m_queue->count();
}

qint64 CrawlController::Timer_HighestWorkerNumber() {
    return m_settings->Prefs_Connections;
}

bool CrawlController::Timer_isPaused() {
    return Status_isPaused;
}

void CrawlController::Timer_ClearPaused() {
    Status_isPaused = false;
}

HTTP_Socket* CrawlController::Timer_Worker(qint64 i) {
    return i >= 0 && i < HTTPSocket.size() ? HTTPSocket[int(i)] : nullptr;
}

void CrawlController::Timer_LogException(const QString& tag, const QString& kind) {
    m_environment->LogException(tag, kind);
}
