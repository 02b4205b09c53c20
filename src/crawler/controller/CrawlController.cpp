// The crawl document: construction, the run state, start, pause, cancel, the end of a crawl and the pool.
#include "crawler/controller/CrawlController.h"

#include "app/core/Main.h"
#include "app/core/Pictures.h"
#include "common/Failures.h"
#include "common/StringUtils.h"
#include "common/Texts.h"
#include "crawler/controller/MaskFormat.h"
#include "crawler/worker/HTTP_Socket.h"
#include "crawler/worker/HTTP_TimeOut.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMetaObject>

namespace {
CrawlController::PictureSource& pictureSource() {
    static CrawlController::PictureSource source;
    return source;
}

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

CrawlController::CrawlController(CrawlView* view, QObject* parent)
    : QObject(parent), m_view(checkedPtr(view)), m_queue(new QueueModel(this)) {
    bindHandlers();
}

CrawlController::~CrawlController() {
    EndCrawlSilently();
    // Workers go before the callback object they point at; nothing they still report reaches this crawl.
    InterfaceHandler = HTTP_InterfaceHandler();
    delete HTTPTimer;
    HTTPTimer = nullptr;
    const auto workers = findChildren<HTTP_Socket*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(workers);
}

void CrawlController::setPictureSource(PictureSource source) {
    pictureSource() = std::move(source);
}

QIcon CrawlController::NamedPicture(const QString& name) {
    if (pictureSource()) return pictureSource()(name);
    return Pictures::byName(name);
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
    h.Finish = [this](H& s, const QString& m, const QIcon& p) { InterfaceHandler_Finish(s, m, p); };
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
    h.SetListRowPicture = [this](H& s, qint64 row, const QIcon& p) {
        InterfaceHandler_SetListRowPicture(s, row, p);
    };
    h.AddRowToList = [this](H& s) { return InterfaceHandler_AddRowToList(s); };
    h.UpdateTotalDownloaded = [this](H& s, qint64 bytes) {
        InterfaceHandler_UpdateTotalDownloaded(s, bytes);
    };
    h.CancelDump = [this](H& s) { InterfaceHandler_CancelDump(s); };
    h.IncrementErrorCount = [this](H& s) { InterfaceHandler_IncrementErrorCount(s); };
    h.FileSaved = [this](H&, qint64) { ++TotalFilesSaved; };
    h.isEmailDuplicate = [this](H& s, const QString& a, const QString& page, const QString& title) {
        return InterfaceHandler_isEmailDuplicate(s, a, page, title);
    };
    h.isURLDuplicate = [this](H& s, const QString& a) { return InterfaceHandler_isURLDuplicate(s, a); };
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
}

void CrawlController::setActivity(bool held) {
    qvToolbox::Application_SetAppNapStatus(!held, gProcess_Activity, gProcess_Info);
}

// ---- Window events ----------------------------------------------------------------------------------------

void CrawlController::Event_Opening() {
    Status_isPaused = false;
    Status_isCancelled = false;
    gAddressBase.clear();
    gEmailBase.clear();
    m_redirectTargets.clear();
    URLHistory_Load();
    Prefs_ExtractLinks = App()->Prefs_ExtractLinks;
    Interface_SelectDumpType();
}

void CrawlController::Event_Closing() {
    EndCrawlSilently();
    App()->Prefs_ExtractLinks = Prefs_ExtractLinks;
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
    m_state = CrawlState::Idle;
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
    Dump_Finish(kErrors::kStatus_DownloadPaused(), NamedPicture(QStringLiteral("IconNote")));
    m_view->updateMenus();
}

void CrawlController::Dump_Cancel() {
    guarded(QStringLiteral("[Dlg_Harvelon] Dump_Cancel (method)"), [&] {
        Status_isCancelled = true;
        for (HTTP_Socket* worker : std::as_const(HTTPSocket))
            if (worker) worker->isCancelled = true;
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
    Dump_Finish(kErrors::kStatus_DownloadCanceledByUser(), NamedPicture(QStringLiteral("IconStop")));
}

// ---- Crawl end --------------------------------------------------------------------------------------------

void CrawlController::shutWorker(int slot) {
    HTTP_Socket* worker = HTTPSocket.value(slot);
    if (!worker) return;
    if (worker->HTTPTimeOut) worker->HTTPTimeOut->stop();
    worker->isConnected = false;
    // Nothing of the worker's is renamed into place any more, and no temporary file of it stays.
    worker->CancelSave();
    worker->HTTP_Buffer.clear();
    worker->Disconnect();
    HTTPSocket[slot] = nullptr;
    // The worker may be the one whose call brought us here: it goes once its call has returned.
    worker->deleteLater();
}

bool CrawlController::anyWorkerOnRun() const {
    for (HTTP_Socket* worker : HTTPSocket)
        if (worker && worker->isConnected) return true;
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

void CrawlController::Dump_Finish(const QString& message, const QIcon& picture) {
    bool restart = false;
    guarded(QStringLiteral("[Dlg_Harvelon] Dump_Finish (method)"), [&] {
        bool endingAllowed = true;
        for (int i = 0; i < HTTPSocket.size(); ++i) {
            if (!HTTPSocket[i]) continue;
            if (HTTPSocket[i]->isConnected)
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
                    m_queue->setCell(r, 3, QString());
                    m_queue->setCell(r, 4, QString());
                    m_queue->setCell(r, 15, QString());
                }
            } else {
                const QString cancelled = Multilingua::kCancelled();
                const QIcon stop = NamedPicture(QStringLiteral("IconStop"));
                for (int r = m_queue->firstNotDoneFrom(0); r >= 0 && r < rows;
                     r = m_queue->firstNotDoneFrom(r + 1)) {
                    m_queue->setCell(r, 4, cancelled);
                    m_queue->setCell(r, 15, cancelled);
                    m_queue->setPicture(r, stop);
                }
                const QString processing = Multilingua::kProcessing();
                const QString done = Multilingua::kDone();
                for (int r = 0; r < rows; ++r)
                    if (m_queue->isDone(r) &&
                        m_queue->cell(r, 4).compare(processing, Qt::CaseInsensitive) == 0)
                        m_queue->setCell(r, 4, done);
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
            m_view->setCanvasPicture(CrawlView::Canvas::CV_Secure, QIcon());
            m_view->setLabelText(CrawlView::Label::ST_ConnectionStatus, GenericStatus::kStatus_Idle());
            m_view->setCanvasPicture(CrawlView::Canvas::CV_ConnectionStatus,
                                     NamedPicture(QStringLiteral("IconUnplugged")));
            // Only the user's cancel speaks for itself; a worker that gave up says why, with its picture.
            if (Status_isCancelled && !Status_InvalidURL && m_cancelledByUser) {
                m_view->setLabelText(CrawlView::Label::ST_GeneralStatus,
                                     kErrors::kStatus_DownloadCanceledByUser());
                m_view->setCanvasPicture(CrawlView::Canvas::Canvas1,
                                         NamedPicture(QStringLiteral("IconStop")));
            } else {
                m_view->setLabelText(CrawlView::Label::ST_GeneralStatus, message);
                m_view->setCanvasPicture(CrawlView::Canvas::Canvas1, picture);
            }
            m_view->setAddressEnabled(true);
            setDownloadCount();
            if (!App()->Activated) {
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

void CrawlController::restartPool() {
    if (m_state != CrawlState::Running || anyWorkerOnRun() || !pendingRowsLeft()) return;
    guarded(QStringLiteral("[Dlg_Harvelon] ConnectToHost (method)"), [&] {
        // Nobody is on a run, so every claim left in the queue is stale.
        for (int row : m_queue->claimedRows()) {
            m_queue->setCell(row, 3, QString());
            m_queue->setCell(row, 4, QString());
            m_queue->setCell(row, 15, QString());
        }
        const int first = m_queue->firstPendingFrom(0);
        Status_CurrentIndex = qMax(0, first - 1);
        Status_isPaused = true; // the queue is seeded: the pool adds no start row
    });
    if (HTTPTimer) {
        HTTPTimer->setMode(0);
        HTTPTimer->deleteLater();
    }
    HTTPTimer = new HTTP_Timer(this, qMax<qint64>(1, App()->Prefs_Bandwidth), 2, this);
    ConnectToHost();
}

void CrawlController::setDownloadCount() {
    m_view->setLabelText(CrawlView::Label::ST_DownloadCount, downloadCountText());
}

void CrawlController::InterfaceHandler_Finish(HTTP_InterfaceHandler&, const QString& message,
                                              const QIcon& picture) {
    QString text = message;
    if (text.compare(kErrors::kStatus_DownloadComplete(), Qt::CaseInsensitive) == 0) {
        // The files this crawl actually wrote, not its queue rows: a crawl that saved nothing says so.
        const qsizetype percent = text.indexOf(QLatin1Char('%'));
        if (percent >= 0)
            text.replace(percent, 1, FormatMask(double(TotalFilesSaved), QStringLiteral("###,###,###")));
    }
    Dump_Finish(text, picture);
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
            Status_StartURL = first;
            Status_List = text;
        } else {
            if (!seedsWithinLimit(text, false)) return;
            // A password typed into the address serves the crawl (Status_StartURL) but is never kept or
            // shown: the history, the address box and the queue get the address with the user name only.
            Status_UserURL = StringUtils::WithoutPassword(text);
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
            Dump_Finish(kErrors::kError_URLInvalid(), NamedPicture(QStringLiteral("IconStop")));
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

        if (!Status_isPaused) {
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
            m_view->setAuthEnabled(false);
            Status_CurrentIndex = 0;
            if (m_view->isCommandKeyDown()) {
                Prefs_LogEmails = 1;
                Mail_Init();
            }
        } else {
            m_view->setDumpCaption(Multilingua::kDump());
            // Rows put back by the pause may lie below the cursor; the walks must reach them.
            const int firstPending = m_queue->firstPendingFrom(0);
            if (firstPending >= 0)
                Status_CurrentIndex = qMin(Status_CurrentIndex, qint64(qMax(0, firstPending - 1)));
        }

        m_view->setCanvasPicture(CrawlView::Canvas::CV_ConnectionStatus,
                                 NamedPicture(QStringLiteral("IconPlugged")));
        if (HTTPTimer) {
            HTTPTimer->setMode(0);
            HTTPTimer->deleteLater();
        }
        HTTPTimer = new HTTP_Timer(this, qMax<qint64>(1, App()->Prefs_Bandwidth), 2, this);
        ConnectToHost();
    });
    // A failure in the middle of a start must not leave the window "running" with nothing behind it.
    if (!finished && m_state == CrawlState::Running && !anyWorkerOnRun()) {
        Status_InvalidURL = true;
        Dump_Cancel();
        Dump_Finish(kErrors::kError_URLInvalid(), NamedPicture(QStringLiteral("IconStop")));
    }
}

// ---- Worker pool ------------------------------------------------------------------------------------------

void CrawlController::ConnectToHost() {
    const bool built = guarded(QStringLiteral("[Dlg_Harvelon] ConnectToHost (method)"), [&] {
        for (int i = 0; i < HTTPSocket.size(); ++i)
            shutWorker(i);
        HTTPSocket = QList<HTTP_Socket*>(qMax<qint64>(0, Prefs_Connections + 1), nullptr);

        // A seeded queue (a range, a list, a resume) starts from its first row, never from the typed text.
        const bool seeded = Status_isPaused && m_queue->count() > 0;
        QString startUrl = seeded ? m_queue->cell(0, 1) : Status_StartURL;
        // Row 0 shows the start address without its password; the crawl still has it.
        if (seeded && startUrl == StringUtils::WithoutPassword(Status_StartURL)) startUrl = Status_StartURL;

        for (qint64 i = 0; i <= Prefs_Connections; ++i) {
            HTTP_Socket* w = m_workerFactory ? m_workerFactory(startUrl, i, &InterfaceHandler)
                                             : new HTTP_Socket(startUrl, i, &InterfaceHandler);
            checkedPtr(w)->setParent(this);
            HTTPSocket[i] = w;
            // Transfers, pages and files run on the engine's threads, off the window's thread.
            w->setEngine(m_engine);
            w->Prefs_TimeOut = Prefs_TimeOut;
            w->Prefs_DepthLevel = Prefs_DepthLevel;
            w->Prefs_AllowExternalURL = Prefs_AllowExternalURL;
            w->Prefs_ExtractLinks = Prefs_ExtractLinks;
            w->Prefs_OnlyDeeperURLs = Prefs_OnlyDeeperURLs;
            w->Prefs_Relink = Prefs_Relink;
            w->Prefs_HeadBeforeGet = Prefs_HeadBeforeGet;
            w->Prefs_FileHandling = Prefs_FileHandling;
            w->Prefs_SaveFile = Prefs_SaveFile;
            w->Prefs_Download_Path = Prefs_Download_Path;
            w->Prefs_RebuildHierarchy = Prefs_RebuildHierarchy;
            w->Prefs_UseProxy = Prefs_UseProxy;
            w->Prefs_FileSize1 = Prefs_FileSize1;
            w->Prefs_FileSize2 = Prefs_FileSize2;
            w->Prefs_FileSize1Unit = Prefs_FileSize1Unit;
            w->Prefs_FileSize2Unit = Prefs_FileSize2Unit;
            w->Prefs_FileSize1Size = Prefs_FileSize1Size;
            w->Prefs_FileSize2Size = Prefs_FileSize2Size;
            w->Prefs_FileSize1Rule = Prefs_FileSize1Rule;
            w->Prefs_FileSize2Rule = Prefs_FileSize2Rule;
            w->Prefs_LogTransactions = Prefs_LogTransactions;
            w->Prefs_LogAllContents = Prefs_LogAllContents;
            w->Prefs_LogCookies = Prefs_LogCookies;
            w->Prefs_LogEmails = Prefs_LogEmails;
            w->Prefs_LogLinks = Prefs_LogLinks;
            w->Prefs_ProxyServer = Prefs_ProxyServer;
            w->Prefs_ProxyPort = Prefs_ProxyPort;
            w->Prefs_ProxyUserID = Prefs_ProxyUserID;
            w->Prefs_ProxyPassword = Prefs_ProxyPassword;
            w->Prefs_UserAgent = Prefs_UserAgent;
            w->Prefs_Auth = Prefs_Auth;
            w->Prefs_UserID = Prefs_UserID;
            w->Prefs_Password = Prefs_Password;
            const int mapRows = etx_map.rowBound();
            w->Prefs_etx_map.redim(mapRows, 9);
            for (int r = 1; r <= mapRows; ++r)
                for (int c = 1; c <= 9; ++c)
                    w->Prefs_etx_map.set(r, c, etx_map.at(r, c));
            const int skipRows = Prefs_URL_Skip.rowBound();
            w->Prefs_URL_Skip.redim(skipRows, 3);
            for (int r = 1; r <= skipRows; ++r)
                for (int c = 1; c <= 3; ++c)
                    w->Prefs_URL_Skip.set(r, c, Prefs_URL_Skip.at(r, c));
            w->Init();
        }

        if (!seeded) {
            const int row = m_queue->appendRow(QString());
            m_queue->setPicture(row, NamedPicture(QStringLiteral("Icon_Server")));
            m_queue->setCell(row, 1, StringUtils::WithoutPassword(Status_StartURL));
            m_queue->setCell(row, 2, StringUtils::WithoutPassword(Status_StartURL));
            m_queue->setCell(row, 9,
                             URL_isSecure(Status_StartURL) ? QStringLiteral("1") : QStringLiteral("0"));
            m_queue->setCell(row, 10, checkedPtr(HTTPSocket.value(0))->CurrentReferer);
        }
        Status_isPaused = false;

        HTTP_Socket* first = HTTPSocket.value(0);
        if (!first) throw OutOfBoundsException();
        if (m_queue->count() > 0 && m_queue->isPending(0)) {
            // Worker 0 fetches row 0 without walking the queue: it holds the row from the start, so no
            // other worker can take it too.
            m_queue->setCell(0, 15, QStringLiteral("0"));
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
        Dump_Finish(kErrors::kError_URLInvalid(), NamedPicture(QStringLiteral("IconStop")));
    }
}

// ---- What the dispatch timer reads ------------------------------------------------------------------------

qint64 CrawlController::Timer_QueueRowCount() {
    return m_queue->count();
}

qint64 CrawlController::Timer_HighestWorkerNumber() {
    return Prefs_Connections;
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
