// Request and reception: sending the row's request, the connection's events, the response text.
#include "crawler/worker/HTTP_Socket.h"

#include "common/Failures.h"
#include "common/Texts.h"
#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/HTTP_InterfaceHandler.h"
#include "crawler/worker/HTTP_TimeOut.h"

#include <algorithm>

namespace {
constexpr qint64 kRequestTimeOutSeconds = 60;

QString twoDigits(qint64 n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}
} // namespace

void HTTP_Socket::HTTP_Retrieve() {
    guarded(QStringLiteral("[HTTP_Socket] HTTP_Retrieve (method)"), [&] {
        Trace(QStringLiteral("HTTP_Retrieve"), QStringLiteral("IN"));
        HTTP_Buffer.clear();
        m_receivedHandedOver = 0;
        if (settings().Prefs_HeadBeforeGet == 1) {
            // A header pass whose outcome is a fetch anyway would only double the requests.
            if (CurrentCommand.compare(QLatin1String("HEAD"), Qt::CaseInsensitive) == 0 &&
                !HeaderPassMayDecide())
                CurrentCommand = QStringLiteral("GET");
            HTTP_Get(CurrentCommand);
        } else {
            CurrentCommand = QStringLiteral("GET");
            HTTP_Get(QStringLiteral("GET"));
        }
        Trace(QStringLiteral("HTTP_Retrieve"), QStringLiteral("OUT"));
    });
}

void HTTP_Socket::HTTP_Get(const QString& command, bool mayBePage) {
    const QString tag = QStringLiteral("[HTTP_Socket] HTTP_Get (method)");
    try {
        guarded(tag, [&] {
            Trace(QStringLiteral("HTTP_Get"), QStringLiteral("IN"));
            HTTP_InterfaceHandler& h = Handler();
            h.Send_UpdateProgress(
                QStringLiteral("[%1/%2]  ").arg(QueueIndex).arg(h.Send_GetListCount()) + command +
                QLatin1Char(' ') +
                (CurrentAddress.file.isEmpty() ? CurrentAddress.folder : CurrentAddress.file));
            h.Send_UpdateDocumentIcon(CurrentContentHeader, CurrentAddress.file);
            h.Send_UpdateProgress(QStringLiteral("[") + twoDigits(id) + QStringLiteral("] Connect: ") +
                                  DisplayHost() + CurrentAddress.folder + CurrentAddress.file);
            PrepareRequest();
            // Any request still in flight is aborted by Send; its late events are dropped, and so is the
            // body file it was writing.
            DropBodyFile();
            // A page that comes whole may be worked on where it arrives, as it would be when it is here:
            // only a full request for what may be a page carries the snapshot.
            if (mayBePage && Engine().options().pagesAhead &&
                command.compare(QLatin1String("GET"), Qt::CaseInsensitive) == 0)
                SetPageAhead(PageAheadSnapshot());
            Send(command, RequestAddress(), kRequestTimeOutSeconds);
            m_receivedAtRestart = 0;
            if (HTTPTimeOut) HTTPTimeOut->Arm();
            Trace(QStringLiteral("HTTP_Get"), QStringLiteral("OUT"));
        });
    } catch (const UnsupportedOperationException& e) {
        environment().LogException(tag, e.kind());
    }
}

void HTTP_Socket::PrepareRequest() {
    const CrawlSettings& s = settings();
    RequestHeader(QStringLiteral("User-Agent"), s.Prefs_UserAgent);
    RequestHeader(QStringLiteral("Cookie"), CookieText());
    // With the proxy on, every request goes through it, even when its address is unusable: then the
    // requests fail as proxy failures rather than leave the machine another way. A user name without
    // its password (the keyring had none to give) is not sent: the proxy could only refuse it, and its
    // request for a login then ends the crawl with a failure that says what is missing.
    const bool wholeLogin = !s.Prefs_ProxyPassword.isEmpty();
    SetProxy(s.Prefs_UseProxy != 0, s.Prefs_ProxyServer.trimmed(),
             quint16(std::clamp<qint64>(s.Prefs_ProxyPort, 0, 65535)),
             wholeLogin ? s.Prefs_ProxyUserID : QString(), s.Prefs_ProxyPassword);
}

QString HTTP_Socket::CookieText() const {
    QStringList pairs;
    for (const QString& row : Cookies) {
        if (row.section(QLatin1Char('\t'), 0, 0).compare(CurrentAddress.host, Qt::CaseInsensitive) != 0)
            continue;
        const QString cookie = row.section(QLatin1Char('\t'), 1, 1);
        pairs << cookie.left(cookie.indexOf(QLatin1Char(';')));
    }
    return pairs.join(QStringLiteral("; "));
}

void HTTP_Socket::Event_SendingProgressed(qint64, qint64) {
    guarded(QStringLiteral("[HTTP_Socket] SendComplete (event)"), [&] {
        Trace(QStringLiteral("SendComplete"), QStringLiteral("IN"));
        LogConnected();
        HTTP_InterfaceHandler& h = Handler();
        if (CurrentCommand.compare(QLatin1String("GET"), Qt::CaseInsensitive) == 0 ||
            settings().Prefs_HeadBeforeGet == 0)
            h.Send_UpdateProgress(QStringLiteral("[") + twoDigits(id) + QStringLiteral("] ") +
                                  Multilingua::kWaitingForReply());
        if (h.Send_GetListData(QueueIndex, QueueColumn::State) != Multilingua::kDone())
            h.Send_UpdateListRow(QueueIndex, QueueColumn::Status,
                                 QStringLiteral("[%1] ").arg(id) + Multilingua::kWaiting());
        if (HTTPTimeOut) HTTPTimeOut->Reset();
        Trace(QStringLiteral("SendComplete"), QStringLiteral("OUT"));
    });
}

void HTTP_Socket::Event_ReceivingProgressed(qint64 bytesReceived, qint64 bytesTotal) {
    // A body that keeps arriving is alive, however long it takes in all; a trickle of a few bytes now and
    // then is not, or one server could hold the worker forever.
    if (bytesReceived < m_receivedAtRestart) m_receivedAtRestart = 0;
    if (bytesReceived - m_receivedAtRestart >= kProgressRestartBytes) {
        m_receivedAtRestart = bytesReceived;
        if (HTTPTimeOut) HTTPTimeOut->Reset();
    }
    ShowBodyProgress(bytesReceived, bytesTotal);
}

void HTTP_Socket::Event_ReceivingWaits(bool waiting) {
    // A body waiting for room in memory is not a silent server: the time-out watches the room instead
    // until it reads on (a wait while the room does not move is bounded: see HTTP_TimeOut), and then
    // gives the server its whole time again.
    if (!HTTPTimeOut) return;
    if (waiting)
        HTTPTimeOut->Rest(Engine().bodyBudget());
    else
        HTTPTimeOut->ReadOn();
}

bool HTTP_Socket::Event_AuthenticationRequested(const QString&, QString& name, QString& password) {
    // The site's user name and password go only to the crawl's own site: those of site login while it is
    // on, otherwise those written in the start address, if any.
    if (!settings().Prefs_Auth && StartAddress.userInfo.isEmpty()) return false;
    if (!WebAddress::sameOrigin(CurrentAddress, StartAddress)) return false;
    if (settings().Prefs_Auth) {
        name = settings().Prefs_UserID;
        password = settings().Prefs_Password;
    } else {
        WebAddress::splitLogin(StartAddress.userInfo, name, password);
    }
    return true;
}

void HTTP_Socket::Event_ContentReceived(const QString&, qint64 status, const QByteArray& content) {
    LineBreak = crlf;
    // A body that went to disk is not part of the text: the head stands for the response.
    const QByteArray text = ResponseHead(status, TakeContent(content));
    TakeStreamedSize();
    m_deliveredWhole = true;
    HTTP_ProcessData(text);
    m_deliveredWhole = false;
}

void HTTP_Socket::HTTP_ProcessData(const QByteArray& data) {
    guarded(QStringLiteral("[HTTP_Socket] DataAvailable (event)"), [&] {
        Trace(QStringLiteral("DataAvailable"), QStringLiteral("IN"));
        if (HTTPTimeOut) HTTPTimeOut->Reset();
        HTTP_NewData = data;
        HTTP_Buffer += HTTP_NewData;
        HTTP_InterfaceHandler& h = Handler();
        // What arrived, less the part of the body already counted while it arrived.
        h.Send_UpdateTotalDownloaded(qMax<qint64>(0, HTTP_NewData.size() + m_bodyOnDisk - m_bodyCounted));
        m_bodyCounted = 0;
        if (settings().Prefs_LogAllContents == 1) LogContents(HTTP_NewData);
        UpdateProgressData();
        LineBreak = crlf;
        if (CurrentCommand.compare(QLatin1String("HEAD"), Qt::CaseInsensitive) == 0)
            HTTP_ReadParseHeader();
        else
            HTTP_ReadParseFull();
        // Kept no longer than the buffer that shares it, which may let it go elsewhere.
        LetGo(HTTP_NewData);
        Trace(QStringLiteral("DataAvailable"), QStringLiteral("OUT"));
        // A page whose work is out hears the request once its result is applied.
        if (!isPageWorkPending() && UserPressedCancelChord()) HTTP_Close();
    });
}

void HTTP_Socket::UpdateProgressData() {
    const QString where = WebAddress::authority(DisplayHost(), CurrentAddress.port);
    Handler().Send_UpdateProgress(QStringLiteral("[") + twoDigits(id) + QStringLiteral("] ") +
                                  kErrors::kStatus_ReceivingData() + QStringLiteral(": ") + where +
                                  CurrentAddress.folder + CurrentAddress.file);
}

void HTTP_Socket::AddResultToQueue() {
    Handler().Send_FileDownloadDone(QueueIndex, CurrentContentHeader, CurrentAddress.file,
                                    HTTP_Buffer.size() + m_receivedHandedOver + m_bodyOnDisk);
}
