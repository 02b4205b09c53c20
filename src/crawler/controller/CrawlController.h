#pragma once
// One crawl document: the crawl logic of a main window. It starts a crawl from a start address, a
// numbered range or a named address list, pauses, resumes, cancels and ends it, builds the pool of
// workers and hands them the crawl's settings, owns the queue, answers every worker callback, and keeps
// the progress display and the start-address history up to date.
//
// What it needs from outside (logs, clock, the application's settings and records) comes with its
// environment; the window it shows its work in implements CrawlView. Pictures are names the window draws.
//
// The window owns one controller, shows its queue model and implements CrawlView; the window's commands
// and events call the methods below. Everything runs on the event-loop thread, and no method lets the
// event loop run, so no worker can re-enter the crawl in the middle of a callback.

#include "common/TextGrid.h"
#include "common/qvToolbox.h"
#include "crawler/controller/AddressSet.h"
#include "crawler/controller/CrawlView.h"
#include "crawler/controller/QueueModel.h"
#include "crawler/controller/SavedLinks.h"
#include "crawler/controller/WorkInTurns.h"
#include "crawler/worker/CrawlEnvironment.h"
#include "crawler/worker/CrawlSettings.h"
#include "crawler/worker/HTTP_InterfaceHandler.h"
#include "crawler/worker/HTTP_Timer.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class CrawlEngine;
class HTTP_Socket;

// The run state of one window.
enum class CrawlState { Idle, Running, Paused, Cancelling };

class CrawlController : public QObject, public HTTP_TimerTarget {
    Q_OBJECT
public:
    // The environment outlives the controller; without one, nothing is logged and the settings are a
    // worker's own.
    explicit CrawlController(CrawlView* view, std::shared_ptr<const CrawlEnvironment> environment = {},
                             QObject* parent = nullptr);
    ~CrawlController() override;

    QueueModel* model() const { return m_queue; }
    // Pages whose links wait to be admitted (in turns between the window's events).
    int admissionsWaiting() const { return m_turns->waiting(); }
    WorkInTurns& turns() { return *m_turns; }
    CrawlView* view() const { return m_view; }

    // ---- Window events and commands -----------------------------------------------------------------
    // The crawl's part of the window's opening: flags cleared, both address records emptied, the history
    // rows built, the dump type taken from the application and shown.
    void Event_Opening();
    // Enables the idle toolbar when no crawl is in progress.
    void Event_Activated();
    // The application's settings changed: an idle crawl document takes them at once, one that is
    // running, paused or cancelling once it is idle again, so no running crawl changes under its workers.
    void Event_SettingsChanged(std::shared_ptr<const CrawlSettings> settings);
    // The crawl's part of closing the window: any crawl ends silently (no beep, no summary), then the
    // window's dump type goes back to the application. The window saves the settings afterwards.
    void Event_Closing();
    // Ends a crawl at once without a word: cancel flags, timer off, workers aborted (and released later),
    // activity ended. Safe to call in any state; the queue keeps its rows.
    void EndCrawlSilently();

    void Dump_Start();
    void Dump_Pause();
    void Dump_Cancel();
    void Dump_Finish(const QString& message, const QString& picture);
    // The Stop command: cancel, then end with the cancelled-by-user message.
    void StopCommand();
    void ConnectToHost();
    bool CheckStartURL();
    void ShowDownloadFolder();
    void Interface_SelectDumpType();
    // The dump-type menu's choice (1 whole site, 0 single page): stores it and shows it.
    void SetDumpType(qint64 value);

    // ---- State ------------------------------------------------------------------------------------------
    CrawlState State() const { return m_state; }
    // Whether the saved pages of a crawl that ended are still having their links led to the files the
    // crawl saved (on the disk pool, after the crawl's end).
    bool SavedLinksFixing() const { return m_linkFixUps->load(std::memory_order_acquire) > 0; }
    // How many saved pages the ends of this controller's crawls wrote again, and how many links wait on a
    // file now (the benchmarks' and tests' figures).
    int SavedLinksPagesWritten() const { return m_linkPagesWritten->load(std::memory_order_acquire); }
    qsizetype SavedLinksWaiting() const { return m_savedLinks->waitingLinks(); }
    // Caption of the Dump command for the current state ("Dump", "Cancel", "Resume", "Cancelling...").
    QString PushStartCaption() const;
    // True while the system is kept from throttling the application for this crawl.
    bool ActivityHeld() const { return gProcess_Activity != nullptr; }

    // ---- Start addresses, ranges and lists ------------------------------------------------------------
    void ProcessURL(const QString& url);
    bool List_IsValid(const QString& name) const;
    QString List_GetFirstURL(const QString& name) const;
    void List_AddAll(const QString& name);
    static bool URL_isSecure(const QString& url);
    // The address names a scheme other than http and https ("ftp://", "file:", "mailto:"); a host with a
    // port and a user name with a password before the host are no scheme.
    static bool URL_hasOtherScheme(const QString& url);
    // Every address a start address stands for, in queue order (without a list, a plain address stands
    // for nothing here: the pool seeds it). Throws StackOverflowException for a range that cannot be
    // expanded and OutOfBoundsException when it stands for more than MaxSeededRows addresses.
    static QStringList ExpandRanges(const QString& url, bool keepPlain);
    static constexpr int MaxSeededRows = 100000;

    // ---- History ----------------------------------------------------------------------------------------
    void URLHistory_Add(const QString& url);
    void URLHistory_Load();

    // ---- Progress -----------------------------------------------------------------------------------------
    void Interface_UpdateProgressBar();
    void Interface_UpdateRateData();

    // ---- E-mail book-keeping ----------------------------------------------------------------------------
    void Mail_Init();
    bool Mail_Duplicate(const QString& address);
    // The address test of harvested addresses; an address with a blank or a control character in it is
    // never accepted, since each address becomes one line of the harvested-addresses file.
    static bool IsAcceptableMailAddress(const QString& address);

    // ---- Worker callbacks (bound to InterfaceHandler) ----------------------------------------------------
    void InterfaceHandler_FileDownloadDone(HTTP_InterfaceHandler& sender, qint64 row,
                                           const QString& contentType, const QString& fileName, qint64 bytes);
    void InterfaceHandler_UpdateProgress(HTTP_InterfaceHandler& sender, const QString& text);
    void InterfaceHandler_NewURL(HTTP_InterfaceHandler& sender, const QString& address,
                                 const QString& fullAddress, const QString& host, const QString& referer,
                                 qint64 secure);
    void InterfaceHandler_SelectionLock(HTTP_InterfaceHandler& sender, qint64 row, qint64 worker);
    void InterfaceHandler_SelectionRelease(HTTP_InterfaceHandler& sender, qint64 worker, qint64 row);
    void InterfaceHandler_Finish(HTTP_InterfaceHandler& sender, const QString& message,
                                 const QString& picture);
    void InterfaceHandler_UpdateListRow(HTTP_InterfaceHandler& sender, qint64 row, qint64 column,
                                        const QString& text);
    qint64 InterfaceHandler_GetListCount(HTTP_InterfaceHandler& sender);
    QString InterfaceHandler_GetListData(HTTP_InterfaceHandler& sender, qint64 row, qint64 column);
    void InterfaceHandler_UpdateDocumentIcon(HTTP_InterfaceHandler& sender, const QString& contentType,
                                             const QString& fileName);
    void InterfaceHandler_SetListRowPicture(HTTP_InterfaceHandler& sender, qint64 row,
                                            const QString& picture);
    qint64 InterfaceHandler_AddRowToList(HTTP_InterfaceHandler& sender);
    void InterfaceHandler_UpdateTotalDownloaded(HTTP_InterfaceHandler& sender, qint64 bytes);
    void InterfaceHandler_CancelDump(HTTP_InterfaceHandler& sender);
    void InterfaceHandler_IncrementErrorCount(HTTP_InterfaceHandler& sender);
    bool InterfaceHandler_isEmailDuplicate(HTTP_InterfaceHandler& sender, const QString& address,
                                           const QString& pageAddress, const QString& pageTitle);
    bool InterfaceHandler_isURLDuplicate(HTTP_InterfaceHandler& sender, const QString& address);
    void InterfaceHandler_FileDownloadError(HTTP_InterfaceHandler& sender, qint64 row, qint64 statusCode,
                                            const QString& text, qint64 kind);
    qint64 InterfaceHandler_GetLastIndex(HTTP_InterfaceHandler& sender);
    bool InterfaceHandler_isPaused(HTTP_InterfaceHandler& sender);
    bool InterfaceHandler_isCancelled(HTTP_InterfaceHandler& sender);
    void InterfaceHandler_UpdateSecure(HTTP_InterfaceHandler& sender, bool secure);
    bool InterfaceHandler_isEmailValid(HTTP_InterfaceHandler& sender, const QString& address,
                                       const QString& pageAddress, const QString& pageTitle, qint64 row);

    // ---- Settings and environment ---------------------------------------------------------------------
    // The settings snapshot the crawl runs with (a crawl start may switch harvesting on for that crawl);
    // its workers share it.
    const CrawlSettings& settings() const { return *m_settings; }
    const CrawlEnvironment& environment() const { return *m_environment; }
    // Runs fn; a failure of a logged kind goes to the crawl's error log (its environment's) under tag.
    bool guarded(const QString& tag, const std::function<void()>& fn) const;

    // ---- Test seams --------------------------------------------------------------------------------------
    // The tick counter (1/60 s); tests replace it.
    using TickSource = std::function<qint64()>;
    void setTickSource(TickSource source) { m_ticks = std::move(source); }
    // Builds one worker; tests replace it. The default builds an HTTP_Socket.
    using WorkerFactory =
        std::function<HTTP_Socket*(const QString& startUrl, qint64 number, HTTP_InterfaceHandler* handler)>;
    void setWorkerFactory(WorkerFactory factory) { m_workerFactory = std::move(factory); }

    // ---- What the dispatch timer reads --------------------------------------------------------------
    qint64 Timer_QueueRowCount() override;
    qint64 Timer_HighestWorkerNumber() override;
    bool Timer_isPaused() override;
    void Timer_ClearPaused() override;
    HTTP_Socket* Timer_Worker(qint64 i) override;
    void Timer_LogException(const QString& tag, const QString& kind) override;

    // ---- Fields of the crawl (read by the window, the dispatch timer and tests) ---------------------------
    HTTP_InterfaceHandler InterfaceHandler;

    bool Status_isPaused = false;
    bool Status_isCancelled = false;
    bool Status_InvalidURL = false;
    bool Status_FinishSound = true;
    QString Status_UserURL;
    QString Status_StartURL;
    QString Status_List;
    qint64 Status_CurrentIndex = 0;

    QList<HTTP_Socket*> HTTPSocket; // the worker pool; nullptr marks an emptied slot
    HTTP_Timer* HTTPTimer = nullptr;
    qint64 TotalFilesDumped = 0; // rows finished, failed ones included
    qint64 TotalFilesSaved = 0;  // files written to the download folder, each once
    qint64 TotalDownloaded = 0;
    qint64 HTTP_Errors = 0;
    qint64 StartChrono = 0;
    qint64 StopChrono = 0;
    double Tiempo = 0;
    qvToolbox::ProcessActivityToken gProcess_Activity; // held while a crawl runs
    qvToolbox::ProcessInfo* gProcess_Info = nullptr;

    // The window's dump type (1 whole site, other values a single page) and site-login flag; not part of
    // the settings snapshot, they go to the workers with it.
    qint64 Prefs_ExtractLinks = 0;
    bool Prefs_Auth = false;

private:
    void bindHandlers();
    void enterState(CrawlState state);
    void setActivity(bool held);
    void shutWorker(int slot);
    bool anyWorkerOnRun() const;
    bool pendingRowsLeft() const;
    // The queue's first row, the start, has ended failed.
    bool startRowFailed() const;
    void restartPool();
    // How a pool comes to be built: a crawl's start, its resume after a pause, or a new pool while it
    // runs (every worker closed with rows still waiting).
    enum class PoolStart { Start, Resume, Restart };
    // Starts the dispatch timer and builds the pool; the period is read anew at a start and a resume.
    void startPool(PoolStart start);
    void queueSeedRow(const QString& address, bool secure);
    // Enters a start row's address in the crawl's set of seen addresses.
    void recordSeen(const QString& address);
    void setDownloadCount();
    // Files finished "/" queue rows, as ST_DownloadCount shows it.
    const QString& downloadCountText();
    // The file-type picture of Canvas1 for a content type and file name.
    void showFileTypePicture(const QString& contentType, const QString& fileName);
    // The name of the picture of the file type a content type and file name stand for.
    QString fileTypePicture(const QString& contentType, const QString& name) const;
    // ---- The settings a crawl reads anew ------------------------------------------------------------
    // The only settings read from the application's as they are at this moment (the feed's value; the
    // snapshot's without a feed) rather than from the crawl's snapshot: the one answer to which they are.
    // When each is read: the comment above their definitions.
    qint64 dispatchPeriodNow() const;
    TextGrid addressListsNow() const;
    qint64 historyLengthNow() const;
    qint64 dumpTypeNow() const;
    // The settings the workers of the pool being built share: the snapshot with the window's own flags.
    std::shared_ptr<const CrawlSettings> crawlSettings() const;
    // False when the text stands for more addresses than a crawl may seed.
    bool seedsWithinLimit(const QString& text, bool isList) const;
    qint64 ticks() const;

    CrawlView* m_view;
    std::shared_ptr<const CrawlEnvironment> m_environment;
    std::shared_ptr<const CrawlSettings> m_settings;
    // Settings that arrived while a crawl was not idle, taken when it is.
    std::shared_ptr<const CrawlSettings> m_pendingSettings;
    // The snapshot before a crawl start switched harvesting on, back when that crawl is over.
    std::shared_ptr<const CrawlSettings> m_settingsBeforeHarvest;
    // The dispatch timer's period in milliseconds, as the crawl's start or resume read it.
    qint64 m_dispatchPeriod = 0;
    QueueModel* m_queue;
    // Long work of the workers on this thread (a page's links admitted) in turns; depends on nothing.
    WorkInTurns* m_turns;
    CrawlState m_state = CrawlState::Idle;
    // The cancel came from the user's Stop command (not from a worker that gave up).
    bool m_cancelledByUser = false;
    // Case-folded addresses admitted in this crawl, as UTF-8 (half the size of the text; one per row).
    AddressSet gAddressBase;
    // The paths of the files this crawl wrote, as UTF-8: what TotalFilesSaved counts.
    AddressSet m_savedFiles;
    // With re-linking: where the crawl saved each address, where each redirect led, which rows ended
    // without a file (by their save path texts), and the saved pages whose links wait on a file (see
    // SavedLinks and UnsureLinks.h).
    // The pages' saves hold it on the disk pool: a new crawl starts a new one, and a save of the crawl
    // before tells the one it asked.
    std::shared_ptr<SavedLinks::Ledger> m_savedLinks = std::make_shared<SavedLinks::Ledger>();
    std::shared_ptr<std::atomic<int>> m_linkFixUps = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> m_linkPagesWritten = std::make_shared<std::atomic<int>>(0);
    void FixSavedLinks();
    QHash<QString, QString> gEmailBase; // keys case-folded; value: the form met first
    QSet<QString> m_redirectTargets;    // case-folded full targets queued in this crawl
    double m_lastPercent = 0;
    // Progress reports arrive several times per file: figures that did not change are not formatted again.
    qint64 m_countFiles = -1, m_countRows = -1;
    QString m_countText, m_countFilesText, m_countRowsText;
    qint64 m_currentBytes = -1;
    QString m_currentUnit;
    qint64 m_shownSeconds = -1;
    QString m_secondsText;
    // The current-data and rate figures, formatted when the view asks for their text (see
    // CrawlView::setLabelFigure); shared with the figures the view may still hold.
    struct Figures {
        qint64 currentBytes = -1;
        QString currentFigure;
        qint64 rateBytes = -1;
        double rateTiempo = -1;
        QString rate;
        const QString& currentText(qint64 current);
        const QString& rateText(qint64 total, double tiempo);
    };
    std::shared_ptr<Figures> m_figures = std::make_shared<Figures>();
    TickSource m_ticks;
    WorkerFactory m_workerFactory;
};
