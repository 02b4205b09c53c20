#pragma once
// Shared pieces of the transport tests: access to the worker's private state, a worker whose queue is a
// TestQueueHost, and waiting on the event loop.

#include "crawler/worker/BodyBudget.h"
#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/HTTP_Socket.h"
#include "support/CrawlTestSupport.h"
#include "support/InlinePageExecutor.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestQueueHost.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <memory>

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

template <typename Tag> struct HTTP_SocketTestAccess;
struct TransportTag;

template <> struct HTTP_SocketTestAccess<TransportTag> {
    static QString& command(HTTP_Socket& w) { return w.CurrentCommand; }
    static QString& contentHeader(HTTP_Socket& w) { return w.CurrentContentHeader; }
    static qint64 statusCode(HTTP_Socket& w) { return w.HTTP_Status_Code; }
    static qint64 currentError(HTTP_Socket& w) { return w.CurrentError; }
    static QString protocol(HTTP_Socket& w) { return w.CurrentAddress.protocol; }
    static qint64 port(HTTP_Socket& w) { return w.CurrentAddress.port; }
    static QString linkReferer(HTTP_Socket& w) { return w.LinkReferer; }
    static QStringList& cookies(HTTP_Socket& w) { return w.Cookies; }
    static QString regexHtml(HTTP_Socket& w) { return w.Regex_HTML; }
    static QString startingUrl(HTTP_Socket& w) { return w.StartingURL; }
    static QByteArray crlf(HTTP_Socket& w) { return w.crlf; }
    static QString showStatus(HTTP_Socket& w, qint64 code) { return w.HTTP_ShowStatus(code); }
    static bool gate(HTTP_Socket& w, const QByteArray& head) {
        w.LineBreak = w.crlf;
        return w.HTTP_HandleHTTPStatusCode(head);
    }
    static QByteArray dechunk(HTTP_Socket& w, const QByteArray& data) {
        return w.HTTP_CleanChunkedData(data);
    }
    static void resolve(HTTP_Socket& w, const QString& url) { w.Link_Resolve(url); }
    static QString saveAddress(HTTP_Socket& w) { return w.SaveAddress(); }
    static qint64 retryCount(HTTP_Socket& w) { return w.m_retryCount; }
};
using Access = HTTP_SocketTestAccess<TransportTag>;

// Runs the event loop until done() holds or timeoutMs passes; answers done().
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// A connection on its own: how its request ended, as one line ("content 200: " and the body's first 40
// bytes, "error 102", "too large"), and the body whole.
struct EndRecorder : cHTTPSocket {
    QString line;
    QByteArray body;
    bool done = false;
    BodySink sink;

    BodySink Event_HeadReceived(qint64) override { return sink; }
    void Event_ContentReceived(const QString&, qint64 status, const QByteArray& content) override {
        line = QStringLiteral("content %1: %2").arg(status).arg(QString::fromLatin1(content.left(40)));
        body = content;
        done = true;
    }
    void Event_Error(const HttpConnectionError& e) override {
        line = QStringLiteral("error %1").arg(e.ErrorNumber);
        done = true;
    }
    void Event_BodyTooLarge(qint64) override {
        line = QStringLiteral("too large");
        done = true;
    }
    void send(const QByteArray& method, const QString& url, qint64 timeoutSeconds = 5) {
        done = false;
        line.clear();
        body.clear();
        Send(QString::fromLatin1(method), url, timeoutSeconds);
    }
    QString fetch(const QByteArray& method, const QString& url, int ms = 10000) {
        send(method, url);
        if (!waitFor([&] { return done; }, ms)) return QStringLiteral("no answer");
        return line;
    }
};

// An engine of one network thread and one page thread over the client asked for.
inline CrawlEngine::Options oneLaneOptions(bool qtClient) {
    CrawlEngine::Options o;
    o.networkThreads = 1;
    o.pageThreads = 1;
    o.qtTransport = qtClient;
    return o;
}

// A value of this process's status file, in kB (-1 when it cannot be read).
inline qint64 statusKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(strlen(key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// A folder below a file of dir: it cannot be made, so nothing can be written there (empty: no file made).
inline QString unmakeableFolder(const QTemporaryDir& dir) {
    QFile file(dir.filePath(QStringLiteral("a-file")));
    if (!file.open(QIODevice::WriteOnly)) return {};
    return file.fileName() + QStringLiteral("/aside");
}

// Room for step held by another crawl than any the test makes, when the budget gives it at once (else
// null), until the hold is let go.
inline BodyBudget::HoldPtr roomOfAnotherCrawl(const std::shared_ptr<BodyBudget>& budget,
                                              BodyBudget::Step step, qint64 bytes) {
    static const int anotherCrawl = 0;
    BodyBudget::HoldPtr held;
    budget->ask(step, bytes, &anotherCrawl, [&held](BodyBudget::HoldPtr hold) { held = std::move(hold); });
    return held;
}

// Lets the event loop run for ms.
inline void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A small file-type map: pages (parsed), plain text, binaries and GIF pictures, all wanted.
inline void giveTypeMap(HTTP_Socket& w) {
    const QList<QStringList> rows = {{"text/html", ".html", "html"},
                                     {"text/plain", ".txt", "txt"},
                                     {"application/octet-stream", ".bin", "bin"},
                                     {"image/gif", ".gif", "gif"}};
    editSettings(w, [&](CrawlSettings& s) {
        s.Prefs_etx_map.redim(int(rows.size()), 9);
        for (int r = 1; r <= rows.size(); ++r) {
            s.Prefs_etx_map.set(r, 1, rows[r - 1][0]);
            s.Prefs_etx_map.set(r, 2, rows[r - 1][0]);
            s.Prefs_etx_map.set(r, 3, rows[r - 1][1]);
            s.Prefs_etx_map.set(r, 4, rows[r - 1][2]);
            s.Prefs_etx_map.set(r, 7, "1");
            s.Prefs_etx_map.set(r, 8, r == 1 ? "1" : "0");
        }
    });
}

// A worker on a TestQueueHost, saving below a temporary folder, with no log written; its pages are
// worked on at once (their results still come back as messages).
inline std::unique_ptr<HTTP_Socket> makeWorker(TestQueueHost& host, const QString& start, qint64 id,
                                               const QString& downloads = QString()) {
    auto w = std::make_unique<HTTP_Socket>(start, id, &host.handler, appLogEnvironment());
    w->PagePool = &InlinePageExecutor::shared();
    editSettings(*w, [&](CrawlSettings& s) {
        s.Prefs_LogTransactions = 0;
        if (!downloads.isEmpty()) s.Prefs_Download_Path = downloads;
    });
    giveTypeMap(*w);
    return w;
}

// A worker on its run from the host's first row, the start page, asking each file's head first under the
// rule for existing files rule.
inline std::unique_ptr<HTTP_Socket> startUnderRule(TestQueueHost& host, const QString& start,
                                                   const QString& downloads, int rule) {
    host.addRow(start);
    auto w = makeWorker(host, start, 1, downloads);
    editSettings(*w, [&](CrawlSettings& prefs) {
        prefs.Prefs_HeadBeforeGet = 1;
        prefs.Prefs_FileHandling = rule;
    });
    w->Init();
    w->isLocked = true;
    w->Connect();
    return w;
}
