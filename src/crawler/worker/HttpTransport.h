#pragma once
// The network side of one client connection. Its QNetworkAccessManager and the reply in flight live on
// one of a few network threads shared by all connections, so that making requests and reading replies
// never costs the window's thread. What the transport learns goes to its connection (on the
// connection's thread) as messages tagged with the serial number of their request; the connection drops
// those of a request it has given up. Only the connection sends it work, through the invoke helpers.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>

class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;
class QThread;
class cHTTPSocket;

// One request, as the connection hands it over.
struct HttpRequestSpec {
    quint64 serial = 0;
    QByteArray method;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray content;
    int timeoutMs = 0;
    QNetworkProxy proxy;
    // The answer to a server's request for credentials, decided when the request was made.
    bool hasCredentials = false;
    QString user;
    QString password;
};

// How a request ended.
struct HttpReplyEnd {
    // An answer of the server (any HTTP status): content. Otherwise a failure.
    bool content = false;
    qint64 status = 0;
    QList<QPair<QString, QString>> headers;
    // What the connection has not been handed yet as data.
    QByteArray body;
    QString url;
    // The connection closed before the announced length arrived.
    bool shortBody = false;
    qint64 errorNumber = 0;
    QString errorMessage;
};

// Shared by a connection and its transport: who receives the messages, and how many bytes of a streamed
// body are on their way to the connection.
struct HttpTransportLink {
    QMutex mutex;
    cHTTPSocket* owner = nullptr;
    std::atomic<qint64> inFlight{0};
    std::atomic<bool> waiting{false};
};

class HttpTransport : public QObject {
public:
    // Body bytes handed over but not yet written by the connection: past this, reading pauses.
    static constexpr qint64 kInFlightLimit = 4 * 1024 * 1024;
    // Progress of a body is reported at most this often.
    static constexpr qint64 kProgressIntervalMs = 50;

    explicit HttpTransport(std::shared_ptr<HttpTransportLink> link);
    ~HttpTransport() override;

    // The thread a new transport lives on: a few threads, shared round robin.
    static QThread* networkThread();

    // ---- Work, run on the transport's thread --------------------------------------------------------
    void start(const HttpRequestSpec& spec);
    // Drops the request in flight if it is this one or an older one.
    void abort(quint64 serial);
    // After the head: the body goes to the connection as it arrives (stream) or stays here until the end.
    void decide(quint64 serial, bool stream);
    // The connection has written enough of a streamed body: reading goes on.
    void resume(quint64 serial);

private:
    enum class Mode { Undecided, Memory, Stream };

    void onHead();
    void onReadyRead();
    void onFinished();
    void onAuthentication(QNetworkReply* reply, QAuthenticator* authenticator);
    void pump();
    void dropReply();
    template <class F> void post(F&& message);

    std::shared_ptr<HttpTransportLink> m_link;
    QNetworkAccessManager* m_manager = nullptr;
    QNetworkReply* m_reply = nullptr;
    HttpRequestSpec m_spec;
    Mode m_mode = Mode::Undecided;
    bool m_headSeen = false;
    bool m_authAnswered = false;
    QByteArray m_body;
    qint64 m_streamed = 0; // bytes handed over as data
    qint64 m_received = 0;
    qint64 m_total = -1;
    qint64 m_progressPostedMs = 0;
    QElapsedTimer m_clock;
};
