#pragma once
// A second transport of a worker that reports a whole page in one event and a failed connection in
// another. Nothing sends through it; it stands ready with the same hand-over as the worker's own
// connection: a page reaches the worker as response text, a failure marks the worker's row as failed.

#include <QByteArray>
#include <QPointer>
#include <QString>

class HTTP_Socket;

// The header lines of a received page, as the server sent them.
struct KXHeaderCollection {
    QByteArray Source;
};

class HTTP_KX_HTTPSocket {
public:
    explicit HTTP_KX_HTTPSocket(HTTP_Socket* owner);
    virtual ~HTTP_KX_HTTPSocket() = default;

    QPointer<HTTP_Socket> gCaller;
    QByteArray crlf = QByteArrayLiteral("\r\n");
    bool PageReceived = false;
    qint64 LastErrorCode = 0;

    // A missing owner, header collection or callback object is a Nil Object failure for the caller.
    virtual void Event_PageReceived(const QString& url, qint64 status, const KXHeaderCollection* headers,
                                    const QByteArray& body);
    virtual void Event_Error(qint64 code);
};
