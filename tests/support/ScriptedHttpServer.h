#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for fault cases: each path answers with its script (status,
// headers, chunked or slow bodies, dropped connections, silence, a Basic challenge). A path's script
// answers whatever the query; paths without a script answer 404. Requests are recorded. Hostile shapes too:
// interim answers (with bodies, or without end), bodies on answers that have none.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <limits>

class QTcpServer;
class QTcpSocket;

class ScriptedHttpServer : public QObject {
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Script {
        int status = 200;
        Headers headers; // sent as given, in this order
        QByteArray body;
        bool contentLength = true;      // add a Content-Length (not with chunked)
        bool chunked = false;           // send the body with chunk framing
        int pieces = 1;                 // the body goes out in this many pieces...
        int pieceDelayMs = 0;           // ...with this pause before each
        bool silent = false;            // read the request and never answer
        bool dropAtOnce = false;        // close the connection without answering
        qint64 dropAfterBodyBytes = -1; // close after the head and this many body bytes
        bool dropCleanly = false;       // ...with an orderly close instead of a reset
        int dropFirst = 0;              // with a drop: only the first this many requests (0: every one)
        // 0 or more: the body is this many bytes of generatedByte(), made as they are sent and never held
        // whole (in place of body, pieces and drops); with chunked, in chunk framing and without a length.
        qint64 generatedBytes = -1;
        // With generatedBytes: from this many bytes on, the body goes out a byte at a time, one every
        // trickleMs, so that the transfer never falls silent and never ends (-1: at the socket's pace).
        qint64 trickleFrom = -1;
        int trickleMs = 1000;
        // The largest generatedBytes: a body without end, for as long as the client reads.
        static constexpr qint64 kEndless = std::numeric_limits<qint64>::max();
        // Sent before the answer as it is: interim answers, with whatever the test gives them.
        QByteArray interim;
        // Interim answers without end, in place of the answer, for as long as the client reads.
        bool endlessInterim = false;
        // A HEAD is answered with the body too, as a GET would be.
        bool bodyOnHead = false;
        // With a user: the request must carry these Basic credentials, else 401 with this realm.
        QByteArray realm;
        QByteArray user;
        QByteArray password;
    };

    struct Request {
        QByteArray method;
        QByteArray path;
        Headers headers;
        QByteArray header(const QByteArray& name) const;
    };

    explicit ScriptedHttpServer(QObject* parent = nullptr);
    ~ScriptedHttpServer() override;

    // Listens on a free port of 127.0.0.1.
    bool start();
    quint16 port() const;
    // "http://127.0.0.1:<port>" + path.
    QString url(const QString& path) const;

    void route(const QByteArray& path, const Script& script);
    // A page of the given type and body.
    void page(const QByteArray& path, const QByteArray& body, const QByteArray& type = "text/html");
    // A redirect with the given status and Location.
    void redirect(const QByteArray& path, const QByteArray& location, int status = 302);

    // The byte at position pos of a generated body.
    static char generatedByte(qint64 pos);

    int hits(const QByteArray& path) const;
    // Answers to path whose body went out whole (dropped and silent ones are not counted).
    int completed(const QByteArray& path) const { return m_completed.value(path); }
    const QList<Request>& requests() const { return m_requests; }
    // Connections accepted so far.
    int connections() const { return m_connections; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Request& request);
    void writeBody(QTcpSocket* socket, const Script& script, const QList<QByteArray>& pieces, int index,
                   const QByteArray& path);
    void writeGenerated(QTcpSocket* socket, const Script& script, qint64 total, const QByteArray& path,
                        bool closeAtEnd, bool chunked);

    QTcpServer* m_server;
    QHash<QByteArray, Script> m_scripts;
    QHash<QTcpSocket*, QByteArray> m_pending;
    QList<Request> m_requests;
    QHash<QByteArray, int> m_completed;
    int m_connections = 0;
};
