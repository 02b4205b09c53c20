// Connection errors: a failed request is sorted by its error number into stop, reconnect, resend, retry
// or fail.
#include "crawler/worker/HTTP_Socket.h"

#include "common/Failures.h"
#include "common/Texts.h"
#include "crawler/worker/HTTP_InterfaceHandler.h"

#include <QNetworkReply>

namespace {
// Retries of one row by one worker, whatever the error class, before the worker gives up.
constexpr qint64 kMaxRetries = 30;

// A proxy that keeps asking for its login while the settings hold its user name but no password (the
// credential store had none to give, or the user never typed one): the user must be told what is missing,
// or the crawl looks like a fault of the address.
bool proxyPasswordMissing(const HTTP_Socket& w, qint64 errorNumber) {
    return errorNumber == 1000 + QNetworkReply::ProxyAuthenticationRequiredError &&
           w.settings().Prefs_UseProxy != 0 && !w.settings().Prefs_ProxyUserID.isEmpty() &&
           w.settings().Prefs_ProxyPassword.isEmpty();
}
} // namespace

bool HTTP_Socket::CountRetry() {
    if (m_retryRow != QueueIndex) {
        m_retryRow = QueueIndex;
        m_retryCount = 0;
        m_retryRowCounted = false;
    }
    ++m_retryCount;
    return m_retryCount <= kMaxRetries;
}

void HTTP_Socket::CountRowError() {
    // A row is one error of the crawl however many tries it took.
    if (m_retryRow != QueueIndex) {
        m_retryRow = QueueIndex;
        m_retryCount = 0;
    } else if (m_retryRowCounted) {
        return;
    }
    m_retryRowCounted = true;
    Handler().Send_IncrementErrorCount();
}

void HTTP_Socket::FailRowOnError(qint64 n, const QString& text) {
    HTTP_InterfaceHandler& h = Handler();
    h.Send_UpdateListRow(QueueIndex, QueueColumn::State, Multilingua::kDone());
    h.Send_SetListRowPicture(QueueIndex, QStringLiteral("IconAlert"));
    h.Send_UpdateListRow(QueueIndex, QueueColumn::Detail, text.isEmpty() ? QStringLiteral("--") : text);
    h.Send_UpdateListRow(QueueIndex, QueueColumn::Status,
                         QStringLiteral("[") + GenericStrings::kError() + QStringLiteral(" %1]").arg(n));
    CountRowError();
}

void HTTP_Socket::Event_Error(const HttpConnectionError& error) {
    const qint64 n = error.ErrorNumber;
    const QString trace = QStringLiteral("Error");
    guarded(QStringLiteral("[HTTP_Socket] Error (event)"), [&] {
        CurrentError = n;
        LastErrorCode = n;
        Trace(trace, QStringLiteral("IN (Error# %1)").arg(n));
        HTTP_InterfaceHandler& h = Handler();
        // This run has not reached its host yet: the connection log tells why instead of "connected".
        if (m_connectedLinePending && !error.Message.isEmpty())
            HTTP_Log(QStringLiteral("[%1] ").arg(id, 2, 10, QLatin1Char('0')) + error.Message +
                     QStringLiteral(" \"") + CurrentAddress.protocol + DisplayHost() + QStringLiteral("\""));

        if (isCancelled || h.Send_isPaused()) {
            HTTP_Close();
        } else if (n > 1000) {
            if (CountRetry()) {
                Disconnect();
                ++m_generation;
                isConnected = false;
                h.Send_UpdateListRow(QueueIndex, QueueColumn::State, QString());
                HTTP_Buffer.clear();
                Connect();
            } else {
                // The machine's network or the proxy keeps failing: the crawl cannot go on.
                Disconnect();
                environment().Beep();
                h.Send_CancelDump();
                h.Send_Finish(proxyPasswordMissing(*this, n)
                                  ? QStringLiteral("The proxy refused the login: no password is set for the "
                                                   "proxy user. Enter it in Preferences > Network and retry.")
                                  : QStringLiteral("A fatal error ocurred. Check URL and retry."),
                              QStringLiteral("IconAlert"));
            }
        } else if (n == 102 || n == 22 || n == 103 || n == 104) {
            if (!CountRetry()) {
                // Given up: the row ends failed like any other, and counts once.
                HTTP_Buffer.clear();
                FailRowOnError(n, error.Message);
                GotoNextURLinList();
            } else if (n == 102) {
                Connect();
            } else {
                CountRowError();
                HTTP_Buffer.clear();
                h.Send_UpdateListRow(QueueIndex, QueueColumn::Status,
                                     QStringLiteral("Retry #%1").arg(m_retryCount));
                h.Send_UpdateListRow(QueueIndex, QueueColumn::State, QString());
                Disconnect();
                ++m_generation;
                isConnected = false;
                Connect();
            }
        } else {
            FailRowOnError(n, error.Message);
            GotoNextURLinList();
        }
        Trace(trace, QStringLiteral("OUT (Error# %1)").arg(n));
    });
}
