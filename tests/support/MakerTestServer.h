#pragma once
// A scripted HTTPS/1.1 server on 127.0.0.1 standing in for the maker's web server. It presents a
// certificate for 127.0.0.1 and localhost issued by a test certificate authority; a client under test
// trusts that authority by adding caCertificates() to its TLS configuration (validation stays on).
//
// Each path (the request target without its query) answers with its script, for any method or for
// one method only; a handler may build the reply from the request instead. Paths without a script
// answer 404. Every request is recorded whole: method, target, headers and body.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>

class QSslServer;
class QSslSocket;

class MakerTestServer : public QObject {
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Reply {
        int status = 200;
        Headers headers;             // sent as given, in this order
        QByteArray body;
        bool contentLength = true;   // without one the body ends when the server closes the connection
        int pieces = 1;              // the body goes out in this many pieces...
        int pieceDelayMs = 0;        // ...with this pause before each
        bool silent = false;         // read the request and never answer
        qint64 cutAfterBodyBytes = -1; // close the connection after the head and this many body bytes
    };

    struct Request {
        QByteArray method;
        QByteArray target; // path and query, as sent
        Headers headers;
        QByteArray body;
        QByteArray path() const;
        QByteArray query() const; // without the "?"
        QByteArray header(const QByteArray& name) const;
    };

    using Handler = std::function<Reply(const Request&)>;

    explicit MakerTestServer(QObject* parent = nullptr);
    ~MakerTestServer() override;

    // Listens on a free port of 127.0.0.1.
    bool start();
    quint16 port() const;
    // "https://127.0.0.1:<port>": what the program takes as the maker's server address.
    QString address() const;
    // address() followed by a path and query.
    QUrl url(const QString& pathAndQuery) const;

    // The script of a path; an empty method answers every method.
    void on(const QByteArray& path, const Reply& reply, const QByteArray& method = {});
    void on(const QByteArray& path, Handler handler, const QByteArray& method = {});
    void page(const QByteArray& path, const QByteArray& body, const QByteArray& type = "text/html");
    void redirect(const QByteArray& path, const QByteArray& location, int status = 302,
                  const QByteArray& body = "<html><body>Moved</body></html>");

    const QList<Request>& requests() const { return m_requests; }
    QList<Request> requestsTo(const QByteArray& path) const;
    int hits(const QByteArray& path) const;
    // TLS handshakes that failed (a client that does not trust the authority, for one).
    int failedHandshakes() const { return m_failedHandshakes; }

    // The test certificate authority, to be trusted by the client under test.
    static QList<QSslCertificate> caCertificates();

private:
    void onConnection();
    void onReadyRead(QSslSocket* socket);
    void answer(QSslSocket* socket, const Request& request);

    QSslServer* m_server;
    QHash<QByteArray, Handler> m_scripts; // key: method + " " + path, or " " + path for any method
    QHash<QSslSocket*, QByteArray> m_pending;
    QList<Request> m_requests;
    int m_failedHandshakes = 0;
};

namespace MakerTestCertificates {
extern const char* const kAuthority;
extern const char* const kServerCertificate;
extern const char* const kServerKey;
} // namespace MakerTestCertificates
