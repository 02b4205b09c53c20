#include "crawler/worker/HTTP_Socket.h"

#include "common/Failures.h"
#include "common/Texts.h"
#include "crawler/content/LinkScan.h"
#include "crawler/worker/HTTP_InterfaceHandler.h"
#include "crawler/worker/HTTP_KX_HTTPSocket.h"
#include "crawler/worker/HTTP_TimeOut.h"
#include "crawler/worker/PartFile.h"

#include <utility>

HTTP_Socket::HTTP_Socket(const QString& startURL, qint64 id, HTTP_InterfaceHandler* handler,
                         std::shared_ptr<const CrawlEnvironment> environment, QObject* parent)
    : cHTTPSocket(std::move(environment), parent), m_settings(std::make_shared<const CrawlSettings>()) {
    Trace(QStringLiteral("Constructor"), QStringLiteral("IN"));
    guarded(QStringLiteral("[HTTP_Socket] HTTP_Socket (Method)"), [&] {
        isConnected = false;
        isLocked = false;
        isCancelled = false;
        this->id = id;
        QueueIndex = 0;
        InterfaceHandler = handler;
        // The crawl's pages share its room in the engine's budget.
        SetBudgetCrawl(handler);
        StartingURL = startURL;

        Link_Resolve(StartingURL);
        StartAddress = CurrentAddress;
        CurrentReferer =
            CurrentAddress.protocol + CurrentAddress.host + CurrentAddress.folder + CurrentAddress.file;
        LinkReferer = CurrentReferer;
        HTTPTimeOut = std::make_unique<HTTP_TimeOut>(this);
        HTTPKXHTTPSocket = std::make_unique<HTTP_KX_HTTPSocket>(this);
        crlf = QByteArrayLiteral("\r\n");
        Regex_HTML = LinkScan::templateText(LinkScan::Template::Html);
        Init();
        Trace(QStringLiteral("Constructor"), QStringLiteral("OUT"));
    });
}

HTTP_Socket::~HTTP_Socket() {
    Trace(QStringLiteral("Destructor"), QStringLiteral("IN"));
    if (HTTPTimeOut) HTTPTimeOut->stop();
    // A page waiting for room gives its place and its room up now, not once the budget comes to it.
    WithdrawWaitingPage();
    // A file still on its way into place stays where it is; a body's temporary file goes on the disk pool.
    CancelSave(false);
    discardFile(std::move(m_bodyFile));
    isConnected = false;
    isLocked = false;
    Trace(QStringLiteral("Destructor"), QStringLiteral("OUT"));
}

void HTTP_Socket::Init() {
    CurrentCommand = settings().Prefs_HeadBeforeGet == 1 ? QStringLiteral("HEAD") : QStringLiteral("GET");
    // New settings: the tables made from them are made now, not during the first page. A map too
    // narrow to read is left to the first link pass, which reports it where it always has.
    if (settings().Prefs_etx_map.colBound() >= 8) RebuildFileTypes();
}

void HTTP_Socket::setSettings(std::shared_ptr<const CrawlSettings> settings) {
    if (settings) m_settings = std::move(settings);
}

void HTTP_Socket::Trace(const QString& name, const QString& text) const {
    // Asked several times per link pass: the name is only put together when the log is kept.
    const CrawlEnvironment& env = environment();
    if (env.DebugLogKept()) env.logDebug(id, QStringLiteral("HTTP_Socket.") + name, text);
}

HTTP_InterfaceHandler& HTTP_Socket::Handler() const {
    return *checkedPtr(InterfaceHandler);
}

QString HTTP_Socket::RequestAddress() const {
    QString address = CurrentAddress.protocol;
    if (!CurrentAddress.userInfo.isEmpty()) address += CurrentAddress.userInfo + QLatin1Char('@');
    return address + CurrentAddress.authority() + CurrentAddress.folder + CurrentAddress.file;
}

QString HTTP_Socket::SaveAddress() const {
    return WebAddress::hostFolder(CurrentAddress.host, CurrentAddress.port, CurrentAddress.secure()) +
           CurrentAddress.folder + CurrentAddress.file;
}

QString HTTP_Socket::DisplayHost() const {
    return WebAddress::withoutUserInfo(CurrentAddress.host).toString();
}

// ---- Run and queue walk -------------------------------------------------------------------------------

void HTTP_Socket::Event_Connected() {
    guarded(QStringLiteral("[HTTP_Socket] Connected (event)"), [&] {
        Trace(QStringLiteral("Connected"), QStringLiteral("IN"));
        if (isConnected) {
            // Still on its run (a time-out retry, a resend, the reconnect after a failed row): the same
            // row goes out again.
            LastErrorCode = 0;
            ResendCurrentRow();
            Trace(QStringLiteral("Connected"), QStringLiteral("OUT"));
            return;
        }
        // A worker counts as connected from the start of its run until it closes, so the crawl stays
        // open while it works.
        isConnected = true;
        HTTP_Buffer.clear();
        CurrentDepthLevel = 0;
        LastErrorCode = 0;

        HTTP_InterfaceHandler& h = Handler();
        const qint64 count = h.Send_GetListCount();
        if (QueueIndex >= 1 && QueueIndex <= count - 1 &&
            h.Send_GetListData(QueueIndex, QueueColumn::State).isEmpty())
            h.Send_UpdateListRow(QueueIndex, QueueColumn::Status,
                                 QStringLiteral("[%1] ").arg(id) + Multilingua::kConnected());

        if (id == 0) {
            if (!m_firstStartDone) {
                // The start address, resolved by the constructor; the seed row is not claimed.
                m_firstStartDone = true;
                HTTP_Retrieve();
            } else {
                ResendCurrentRow();
            }
        } else {
            m_firstStartDone = true;
            GotoNextURLinList();
        }

        h.Send_UpdateProgress(ConnectedText());
        // The connection log says "connected" only once a request of this run has reached its host: a
        // refused port or a name that does not resolve never gets that far.
        m_connectedLinePending = settings().Prefs_LogTransactions == 1;
        Trace(QStringLiteral("Connected"), QStringLiteral("OUT"));
    });
}

QString HTTP_Socket::ConnectedText() const {
    return QStringLiteral("[%1] ").arg(id, 2, 10, QLatin1Char('0')) + Multilingua::kConnectedToHost() +
           QStringLiteral(" \"") + CurrentAddress.protocol + DisplayHost() + QStringLiteral("\"");
}

void HTTP_Socket::LogConnected() {
    if (!m_connectedLinePending) return;
    m_connectedLinePending = false;
    HTTP_Log(ConnectedText());
}

void HTTP_Socket::ResendCurrentRow() {
    HTTP_InterfaceHandler& h = Handler();
    if (QueueIndex >= 0 && QueueIndex < h.Send_GetListCount()) {
        const QString own = QString::number(id);
        if (h.Send_GetListData(QueueIndex, QueueColumn::State).isEmpty())
            h.Send_SelectionLock(QueueIndex, id);
        if (h.Send_GetListData(QueueIndex, QueueColumn::State) == own) {
            HTTP_Retrieve();
            return;
        }
    }
    // Another worker took the row meanwhile, or it is finished: go on with the next one.
    GotoNextURLinList();
}

void HTTP_Socket::GotoNextURLinList() {
    guarded(QStringLiteral("[HTTP_Socket] GotoNextURLinList (method)"), [&] {
        Trace(QStringLiteral("GotoNextURLinList"), QStringLiteral("IN"));
        if (isCancelled) {
            HTTP_Close();
            Trace(QStringLiteral("GotoNextURLinList"), QStringLiteral("OUT"));
            return;
        }
        HTTP_InterfaceHandler& h = Handler();
        QueueIndex = h.Send_GetLastIndex() - 25;
        const qint64 count = h.Send_GetListCount();
        if (QueueIndex < 0) QueueIndex = 0;

        const QString own = QString::number(id);
        while (count > 0) {
            if (h.Send_GetListData(QueueIndex, QueueColumn::State).isEmpty() || QueueIndex >= count - 1)
                break;
            ++QueueIndex;
            if (h.Send_GetListData(QueueIndex, QueueColumn::State) == own) {
                // A claim this worker left behind (a retry or an error ended its fetch): free it, so
                // that the walk stops on it and takes it again.
                h.Send_UpdateListRow(QueueIndex, QueueColumn::Detail, QString());
                h.Send_UpdateListRow(QueueIndex, QueueColumn::Status, QString());
                h.Send_UpdateListRow(QueueIndex, QueueColumn::State, QString());
            }
            BackgroundTask();
        }

        bool take = false;
        if (count > 0 && QueueIndex <= count - 1) {
            const QString state = h.Send_GetListData(QueueIndex, QueueColumn::State);
            take = state.isEmpty() || state == own;
        }
        if (!take) {
            HTTP_Close();
            Trace(QStringLiteral("GotoNextURLinList"), QStringLiteral("OUT"));
            return;
        }

        h.Send_SelectionLock(QueueIndex, id);
        CurrentReferer = h.Send_GetListData(QueueIndex, QueueColumn::Referer);
        HTTP_SetSecurity();
        Link_Resolve(h.Send_GetListData(QueueIndex, QueueColumn::Address));
        LinkReferer =
            CurrentAddress.protocol + CurrentAddress.host + CurrentAddress.folder + CurrentAddress.file;
        CurrentCommand = settings().Prefs_HeadBeforeGet == 1 ? QStringLiteral("HEAD") : QStringLiteral("GET");

        if (LastErrorCode != 0)
            Connect();
        else
            HTTP_Retrieve();
        Trace(QStringLiteral("GotoNextURLinList"), QStringLiteral("OUT"));
    });
}

void HTTP_Socket::HTTP_Close() {
    guarded(QStringLiteral("[HTTP_Socket] HTTP_Close (method)"), [&] {
        Trace(QStringLiteral("HTTP_Close"), QStringLiteral("IN"));
        ++m_generation;
        SettleWaitingPage();
        CancelSave();
        HTTP_Buffer.clear();
        DropBodyFile();
        // Silenced before the rows are released: releasing lets the event loop run, and neither the
        // time-out nor a late reply may act on this worker any more.
        if (HTTPTimeOut) HTTPTimeOut->stop();
        Disconnect();
        HTTP_InterfaceHandler& h = Handler();
        h.Send_SelectionRelease(id, QueueIndex);
        isConnected = false;
        isLocked = false;
        // Closed among its page's links: the page is still saved once they are in.
        m_pageAfterRun =
            m_row.stage == RowStage::AdmittingAhead || m_row.stage == RowStage::AdmittingWithPage;
        h.Send_Finish(kErrors::kStatus_DownloadComplete(), QStringLiteral("IconNote"));
        Trace(QStringLiteral("HTTP_Close"), QStringLiteral("OUT"));
    });
}

void HTTP_Socket::Shut() {
    if (HTTPTimeOut) HTTPTimeOut->stop();
    ++m_generation;
    isConnected = false;
    m_pageAfterRun = false;
    SettleWaitingPage();
    CancelSave();
    HTTP_Buffer.clear();
    Disconnect();
}

void HTTP_Socket::PageSettledAfterRun() {
    if (m_row.stage != RowStage::Idle || !std::exchange(m_pageAfterRun, false) || !InterfaceHandler) return;
    Handler().Send_Finish(kErrors::kStatus_DownloadComplete(), QStringLiteral("IconNote"));
}

void HTTP_Socket::HTTP_SetSecurity() {
    // The scheme of each request is that of the row's own address; nothing to switch here.
}
