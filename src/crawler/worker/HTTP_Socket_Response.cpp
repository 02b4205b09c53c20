// Response parsing: the full parse of a received response, chunk decoding, completeness.
#include "crawler/worker/HTTP_Socket.h"

#include "common/Failures.h"
#include "common/Texts.h"
#include "common/qvToolbox.h"
#include "crawler/worker/HTTP_InterfaceHandler.h"
#include "crawler/worker/TransportText.h"

using namespace TransportText;

namespace {
const QByteArray kHtml = QByteArrayLiteral("text/html");
} // namespace

void HTTP_Socket::HTTP_ReadParseFull() {
    const bool finished = guarded(QStringLiteral("[HTTP_Socket] HTTP_ReadParseFull (method)"), [&] {
        const QByteArray snapshot = HTTP_Buffer;
        const quint64 run = Generation();
        const ReceivedHead received = ReadReceivedHead(snapshot);
        // Only the status line: header values (cookies, credentials) never reach the trace.
        Trace(QStringLiteral("HTTP_ReadParseFull"),
              QStringLiteral("IN (Code# ") + QString::fromLatin1(firstLine(received.head, LineBreak)) +
                  QStringLiteral(")"));

        if (!HTTP_HandleHTTPStatusCode(received.head)) {
            // A redirect queued or a failed row: nothing more is read of this response.
            DropReceived(snapshot.size());
            GotoNextURLinList();
        } else {
            if (received.typed) CurrentContentHeader = QString::fromLatin1(received.contentType);
            if (received.headEnd >= 0) LogNewCookies(received.head);
            ShowRowProgress(snapshot.size() + m_bodyOnDisk, received.contentLength);
            if (ResponseComplete(snapshot, received)) {
                if (settings().Prefs_LogTransactions == 1) HTTP_Log(HTTP_ShowStatus(HTTP_Status_Code));
                if (HTTP_Status_Code == 304) {
                    // Not modified: whatever is on disk stays, and the row is done as the status gate
                    // reported it. Any other answer without a target is a file like any other.
                    DropBodyFile();
                    DropReceived(snapshot.size());
                    GotoNextURLinList();
                } else if (received.isHtml()) {
                    WorkOnReceivedPage(snapshot, received);
                } else {
                    SaveReceivedFile(snapshot, received, run);
                }
            }
        }
        Trace(QStringLiteral("HTTP_ReadParseFull"), QStringLiteral("OUT"));
        // While the page's work is out, the user's cancel request is heard as its links are queued: the
        // page in hand is finished and saved first.
        if (!isPageWorkPending() && UserPressedCancelChord()) HTTP_Close();
    });
    if (!finished) AbandonCurrentRow();
}

bool HTTP_Socket::ReceivedHead::chunked() const {
    return ciEquals(transferEncoding, "chunked");
}

bool HTTP_Socket::ReceivedHead::isHtml() const {
    return ciEquals(contentType, kHtml);
}

HTTP_Socket::ReceivedHead HTTP_Socket::ReadReceivedHead(const QByteArray& text) const {
    ReceivedHead r;
    const QByteArray emptyLine = LineBreak + LineBreak;
    r.headEnd = text.indexOf(emptyLine);
    r.head = r.headEnd < 0 ? text : text.left(r.headEnd);
    r.bodyAt = qMin(text.size(), r.headEnd >= 0 ? r.headEnd + emptyLine.size() : qsizetype(3));
    if (r.headEnd < 0) return r;
    // Each header by its whole name: another header whose name ends in one of these is not it.
    const QList<QByteArray> types = headerValues(r.head, "Content-Type");
    if (!types.isEmpty()) {
        r.typed = true;
        r.contentType = ciField(ciField(types.first(), " ", 1), ";", 1);
    }
    // A body the client delivered was de-chunked there: only one that was not can be chunked.
    if (!m_deliveredWhole)
        r.transferEncoding = ciField(ciField(headerValue(r.head, "Transfer-Encoding"), " ", 1), ";", 1);
    r.contentLength = leadingNumber(headerValue(r.head, "Content-Length"));
    r.lastModified = QString::fromLatin1(headerValue(r.head, "Last-Modified"));
    return r;
}

void HTTP_Socket::LogNewCookies(const QByteArray& head) {
    for (const QByteArray& value : headerValues(head, "Set-Cookie")) {
        const QString cookie = QString::fromLatin1(value);
        if (settings().Prefs_LogCookies == 1) {
            bool known = false;
            for (const QString& row : std::as_const(Cookies)) {
                if (row.section(QLatin1Char('\t'), 1, 1).compare(cookie, Qt::CaseInsensitive) == 0) {
                    known = true;
                    break;
                }
                BackgroundTask();
            }
            if (!known) {
                const QString row = DisplayHost() + QLatin1Char('\t') + cookie;
                HTTP_LogCookies(row);
                Cookies.append(row);
            }
        }
        BackgroundTask();
    }
}

void HTTP_Socket::ShowRowProgress(qint64 received, qint64 contentLength) {
    HTTP_InterfaceHandler& h = Handler();
    if (h.Send_GetListData(QueueIndex, QueueColumn::State) != Multilingua::kDone()) {
        if (contentLength < 1)
            h.Send_UpdateListRow(QueueIndex, QueueColumn::Status, Multilingua::kProcessing());
        else
            h.Send_UpdateListRow(QueueIndex, QueueColumn::Status,
                                 QString::number(qint64(double(received) / double(contentLength) * 100.0)) +
                                     QStringLiteral(" %"));
    }
    h.Send_UpdateListRow(QueueIndex, QueueColumn::Detail, CurrentContentHeader);
}

bool HTTP_Socket::ResponseComplete(const QByteArray& text, const ReceivedHead& received) const {
    // A response the client delivered whole is complete, whatever its last characters.
    if (m_deliveredWhole) return true;
    const qint64 length = received.contentLength;
    if (length >= 1 && text.size() - received.bodyAt >= length) return true;
    if (length == 0 && !received.isHtml()) return true;
    if (received.chunked())
        for (const QByteArray& m : {QByteArray("\n0") + LineBreak, QByteArray("\r00000000\r"),
                                    QByteArray("\n00000000\n"), QByteArray("\r\n00000000\r\n")})
            if (text.contains(m)) return true;
    return received.isHtml() && ciEndsWith(text.trimmed(), "</HTML>");
}

void HTTP_Socket::WorkOnReceivedPage(const QByteArray& text, const ReceivedHead& received) {
    Trace(QStringLiteral("HTTP_ReadParseFull"),
          QStringLiteral("ContentHeader=") + QString::fromLatin1(received.contentType));
    // The body stays inside the response: the page's work reads it there. The row stays this worker's
    // until the work is applied.
    const QString type = QString::fromLatin1(received.contentType);
    if (received.chunked())
        LaunchPageWork(HTTP_CleanChunkedData(text.mid(received.bodyAt)), 0, SaveAddress(), type,
                       received.lastModified, text.size());
    else
        LaunchPageWork(text, received.bodyAt, SaveAddress(), type, received.lastModified, text.size());
}

void HTTP_Socket::SaveReceivedFile(const QByteArray& text, const ReceivedHead& received, quint64 run) {
    Trace(QStringLiteral("HTTP_ReadParseFull"),
          QStringLiteral("ContentHeader=") + QString::fromLatin1(received.contentType));
    const QByteArray body = text.mid(received.bodyAt);
    const QByteArray content = received.chunked() ? HTTP_CleanChunkedData(body) : body;
    // The steps below log their own failures and go on; any of them failing fails the row.
    const quint64 failuresBefore = guardedFailures().count;
    const auto failureSince = [failuresBefore] {
        return guardedFailures().count != failuresBefore ? guardedFailures().lastKind : QString();
    };
    const auto finish = [this, run, consumed = text.size()](bool saved, const QString& failure) {
        // A save that failed has reported the row itself.
        if (saved && !failure.isEmpty())
            FailCurrentRow(failure);
        else if (saved)
            AddResultToQueue();
        DropBodyFile();
        DropReceived(consumed);
        // A worker the user's cancel request closed during the save stays closed: walking on would start a
        // run that no one counts as running.
        if (!isStale(run)) GotoNextURLinList();
    };
    if (settings().Prefs_SaveFile && m_bodySaveFailed) {
        // The saver refused the file and reported the row when the body began to arrive.
        finish(false, QString());
        return;
    }
    // The size rules on the file as it is written: a length no head gave (or gave for an encoded body) is
    // known only now.
    const SaveTargets::Verdict size =
        SaveTargets::judge(settings(), {}, {}, m_bodyOnDisk + content.size());
    if (!size.write) {
        SkipCurrentRow(size.note);
        finish(false, QString());
    } else if (settings().Prefs_SaveFile) {
        // A body that went to disk as it arrived is renamed into place by the saver.
        const QString before = failureSince();
        SaveThen(SaveAddress(), content, QString::fromLatin1(received.contentType), received.lastModified,
                 [finish, before](bool saved, const QString& failure) {
                     finish(saved, before.isEmpty() ? failure : before);
                 });
    } else {
        finish(true, failureSince());
    }
}

void HTTP_Socket::AbandonCurrentRow() {
    // Whatever failed, the worker must not stay on this row: nothing would ever move it on. The row ends
    // as failed, never as a finished file.
    guarded(QStringLiteral("[HTTP_Socket] HTTP_ReadParseFull (method)"), [&] {
        HTTP_Buffer.clear();
        FailCurrentRow(guardedFailures().lastKind);
        Handler().Send_UpdateListRow(QueueIndex, QueueColumn::State, Multilingua::kDone());
        GotoNextURLinList();
    });
}

void HTTP_Socket::FailCurrentRow(const QString& kind) {
    // A row already failed (by a probe of its file, say) is reported and counted once.
    if (Handler().Send_GetListData(QueueIndex, QueueColumn::ErrorMarker) == GenericStrings::kError()) return;
    FailRow(0, kind, kPageFailureKind);
}

void HTTP_Socket::FailRow(qint64 code, const QString& text, qint64 kind) {
    HTTP_InterfaceHandler& h = Handler();
    // Every way a row fails ends here, so the error count is the number of failed rows whatever failed
    // them; a row the queue shows as done (finished, or failed before) is not failed again.
    if (h.Send_GetListData(QueueIndex, QueueColumn::State)
            .compare(Multilingua::kDone(), Qt::CaseInsensitive) == 0)
        return;
    h.Send_FileDownloadError(QueueIndex, code, text, kind);
    h.Send_IncrementErrorCount();
    ReportNotSaved();
}

void HTTP_Socket::ReportNotSaved() {
    // The links of pages saved from now on lead to the web at once (see UnsureLinks.h).
    if (InterfaceHandler && !CurrentAddress.host.isEmpty())
        InterfaceHandler->Send_FileNotSaved(SavePathText(SaveAddress()));
}

QByteArray HTTP_Socket::HTTP_CleanChunkedData(const QByteArray& data) {
    QByteArray lineBreak;
    if (data.contains("\r\n"))
        lineBreak = "\r\n";
    else if (data.contains('\r'))
        lineBreak = "\r";
    else if (data.contains('\n'))
        lineBreak = "\n";
    else
        return data;

    QByteArray result;
    result.reserve(data.size());
    qsizetype pos = 0;
    const qsizetype end = data.size();
    while (pos < end) {
        const qsizetype at = data.indexOf(lineBreak, pos);
        if (at < 0) {
            result.append(data.constData() + pos, end - pos);
            break;
        }
        const QByteArray sizeLine = ciField(data.mid(pos, at - pos).trimmed(), ";", 1);
        if (sizeLine.isEmpty()) {
            result.append(data.constData() + pos, at - pos);
            pos = at + lineBreak.size();
            continue;
        }
        qint64 size = 0;
        for (const char c : sizeLine) {
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0 || size > (std::numeric_limits<qint64>::max() >> 4)) break;
            size = size * 16 + digit;
        }
        if (size == 0) break;
        const qsizetype dataStart = at + lineBreak.size();
        const qsizetype take = qsizetype(qMin<qint64>(size, end - dataStart));
        result.append(data.constData() + dataStart, take);
        pos = dataStart + take;
        if (data.mid(pos, lineBreak.size()) == lineBreak) pos += lineBreak.size();
        BackgroundTask();
    }
    return result;
}
