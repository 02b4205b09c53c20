#pragma once
// The crawl's transport over libcurl's multi interface. Each network thread has one multi handle
// (CurlMulti), driven by that thread's event loop through socket notifiers and one timer: nothing waits,
// and the connections it keeps open are reused by every transport of the thread, request after request.
// Each transport owns one easy handle, the transfer of its connection's request in flight.

#include "crawler/worker/HttpTransport.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <memory>
#include <unordered_map>

#include <curl/curl.h>

class QSocketNotifier;

// The library's handles, each freed by its own function when its owner goes.
struct CurlEasyFree {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlMultiFree {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct CurlListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlEasyHandle = std::unique_ptr<CURL, CurlEasyFree>;
using CurlMultiHandle = std::unique_ptr<CURLM, CurlMultiFree>;
using CurlList = std::unique_ptr<curl_slist, CurlListFree>;

// The multi handle of one network thread; lives and dies there, after its transports.
class CurlMulti : public QObject {
public:
    CurlMulti();
    ~CurlMulti() override;

    // A transfer joins or leaves the handle. Never from inside one of libcurl's callbacks.
    bool add(CURL* easy);
    void remove(CURL* easy);

private:
    // The notifiers of one socket; children of the multi handle's object, retired with deleteLater.
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };
    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* watch);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    void watch(CURL* easy, curl_socket_t socket, int what, Watch* watch);
    void act(curl_socket_t socket, int events);
    // Hands each finished transfer to its transport.
    void collect();

    // Declared before the handle, whose cleanup may still call back about its timer and sockets.
    QTimer m_timer;
    std::unordered_map<curl_socket_t, std::unique_ptr<Watch>> m_watches;
    CurlMultiHandle m_multi;
};

class CurlTransport : public HttpTransport {
public:
    CurlTransport(std::shared_ptr<HttpTransportLink> link, std::shared_ptr<NetworkLane> lane);
    ~CurlTransport() override;

    void start(const HttpRequestSpec& spec) override;
    void abort(quint64 serial) override;
    void decide(quint64 serial, const BodySink& sink) override;
    void resume() override;

    // From the multi handle: the transfer is over, with result.
    void finished(CURLcode result);

private:
    // Where the transfer stands.
    enum class Phase {
        Idle,      // no transfer
        Sending,   // the request goes out; no head yet (interim answers included)
        HeadWhole, // the head arrived; not told yet, a small body may be taken whole meanwhile
        HeadTold,  // the head was told; the body goes where the connection decided
        Cut,       // the connection has all it keeps of the body: the transfer ends, as content
        Reported,  // a failure was reported (too large, a write that failed): the end says nothing more
    };
    // Whether the connection was told that the request has gone out.
    enum class SentNotice { NotYet, Pending, Told };

    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onWrite(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
                          curl_off_t upNow);
    size_t header(const char* data, size_t size);
    size_t write(const char* data, size_t size);
    void progress(curl_off_t upTotal, curl_off_t upNow);
    bool configure();
    void reportHead();
    // Ends the transfer with a failure (see failure()).
    void fail(HttpReplyEnd end);
    // From one of the library's callbacks, which may not end the transfer: the failure is reported and the
    // callback's answer stops the transfer.
    void failInside(HttpReplyEnd end);
    void onIdle();
    void dropTransfer();
    bool running() const { return m_phase != Phase::Idle; }
    // Tells the connection, if not yet, that the request has gone out.
    void tellSent();
    // What waited for the rest of the answer is told now.
    void tellLater();

    CurlEasyHandle m_easy;
    CurlList m_requestHeaders;
    Phase m_phase = Phase::Idle;
    SentNotice m_sent = SentNotice::NotYet;
    // The client decodes the body (the connection asked for no encoding of its own).
    bool m_decoding = true;
    // The head of the answer being received, as the server sent it.
    qint64 m_status = 0;
    QList<QPair<QByteArray, QByteArray>> m_head;
    int m_interimAnswers = 0;
    // The request went once more on a connection of its own, after a kept one answered it with what was
    // left of an earlier answer.
    bool m_freshRetry = false;
    qint64 m_headWholeMs = 0;
    QTimer m_later;
    curl_off_t m_upReported = 0;
    qint64 m_received = 0;
    qint64 m_total = -1;
    qint64 m_activeMs = 0;
    QTimer m_idle;
    char m_error[CURL_ERROR_SIZE] = {};
};
