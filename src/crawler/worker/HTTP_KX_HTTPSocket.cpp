/*
 * Passes the outcome of a request to the owning worker: a received page is rebuilt as one raw HTTP
 * answer for HTTP_ProcessData, and an error is shown on the worker's queue row. PageReceived links
 * the two events, since an error after a page only records its code.
 */
#include "crawler/worker/HTTP_KX_HTTPSocket.h"

#include "common/Failures.h"
#include "common/Texts.h"
#include "crawler/worker/HTTP_InterfaceHandler.h"
#include "crawler/worker/HTTP_Socket.h"

HTTP_KX_HTTPSocket::HTTP_KX_HTTPSocket(HTTP_Socket* owner) : gCaller(owner) {}

void HTTP_KX_HTTPSocket::Event_PageReceived(const QString&, qint64 status, const KXHeaderCollection* headers,
                                            const QByteArray& body) {
    // Set before the worker runs, so an error raised during HTTP_ProcessData already counts as
    // coming after the page.
    PageReceived = true;
    HTTP_Socket& worker = *checkedPtr(gCaller.data());
    const KXHeaderCollection& h = *checkedPtr(headers);
    // Status 200 with headers "A: b" and body "x" gives "HTTP/1.1 200", "A: b", an empty line,
    // then "x".
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status);
    if (!h.Source.isEmpty()) text += crlf + h.Source;
    text += crlf + crlf + body;
    worker.HTTP_ProcessData(text);
}

void HTTP_KX_HTTPSocket::Event_Error(qint64 code) {
    LastErrorCode = code;
    if (PageReceived) return;
    HTTP_Socket& worker = *checkedPtr(gCaller.data());
    HTTP_InterfaceHandler& handler = *checkedPtr(worker.InterfaceHandler);
    const qint64 row = worker.QueueIndex;
    handler.Send_SetListRowPicture(row, QStringLiteral("IconAlert"));
    handler.Send_UpdateListRow(row, QueueColumn::Detail, QStringLiteral("--"));
    handler.Send_UpdateListRow(row, QueueColumn::Status,
                               QStringLiteral("[") + GenericStrings::kError() + QStringLiteral(" ") +
                                   QString::number(LastErrorCode) + QStringLiteral("]"));
    handler.Send_IncrementErrorCount();
}
