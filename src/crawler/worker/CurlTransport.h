#pragma once
// The crawl's transport over libcurl's multi interface. Each network thread has one multi handle
// (CurlMulti), driven by that thread's event loop through socket notifiers and one timer: nothing waits,
// and the connections it keeps open are reused by every transport of the thread, request after request.
// Each transport owns one easy handle, the transfer of its connection's request in flight.

#include "crawler/worker/HttpTransport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <curl/curl.h>

class QSocketNotifier;

// The multi handle of one network thread; lives and dies there, after its transports.
class CurlMulti : public QObject {
public:
    CurlMulti();
    ~CurlMulti() override;

    // A transfer joins or leaves the handle. Never from inside one of libcurl's callbacks.
    bool add(CURL* easy);
    void remove(CURL* easy);

private:
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };
    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* watch);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    void watch(curl_socket_t socket, int what, Watch* watch);
    void act(curl_socket_t socket, int events);
    // Hands each finished transfer to its transport.
    void collect();

    CURLM* m_multi = nullptr;
    QTimer m_timer;
    QHash<curl_socket_t, Watch*> m_watches;
};

class CurlTransport : public HttpTransport {
public:
    CurlTransport(std::shared_ptr<HttpTransportLink> link, std::shared_ptr<NetworkLane> lane);
    ~CurlTransport() override;

    void start(const HttpRequestSpec& spec) override;
    void abort(quint64 serial) override;
    void decide(quint64 serial, const BodySink& sink) override;

    // From the multi handle: the transfer is over, with result.
    void finished(CURLcode result);

private:
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onWrite(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
                          curl_off_t upNow);
    size_t header(const char* data, size_t size);
    size_t write(const char* data, size_t size);
    void progress(curl_off_t upTotal, curl_off_t upNow);
    bool configure();
    void reportHead();
    void reportProgress();
    // Ends the transfer with a failure of the client (number from Qt's table, see cHTTPSocket).
    void fail(int networkError, const QString& message);
    void onIdle();
    void dropTransfer();
    // Tells the connection, if not yet, that the request has gone out.
    void tellSent();
    // What waited for the rest of the answer is told now.
    void tellLater();

    CURL* m_easy = nullptr;
    curl_slist* m_requestHeaders = nullptr;
    bool m_running = false;
    // The client decodes the body (the connection asked for no encoding of its own).
    bool m_decoding = true;
    HttpRequestSpec m_spec;
    Mode m_mode = Mode::Undecided;
    // The head of the answer being received, as the server sent it.
    qint64 m_status = 0;
    QList<QPair<QByteArray, QByteArray>> m_head;
    bool m_headWhole = false;
    bool m_headReported = false;
    // A failure already reported (too large, a write that failed): the end of the transfer says nothing.
    bool m_reported = false;
    bool m_sentReported = false;
    bool m_sentPending = false;
    qint64 m_headWholeMs = 0;
    QTimer m_later;
    curl_off_t m_upReported = 0;
    qint64 m_received = 0;
    qint64 m_total = -1;
    BodyPieces m_body;
    StreamedBody m_streamed;
    QElapsedTimer m_clock;
    qint64 m_progressPostedMs = 0;
    qint64 m_activeMs = 0;
    QTimer m_idle;
    char m_error[CURL_ERROR_SIZE] = {};
};
