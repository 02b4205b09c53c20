#pragma once
// Shared pieces of the worker's content tests (links, saving, logs, re-linking, e-mail): access to a few
// of the worker's private fields, a worker on a TestQueueHost with a small file-type map, and the error
// log of the test.

#include "crawler/content/PageWork.h"
#include "crawler/worker/HTTP_Socket.h"
#include "support/CrawlTestSupport.h"
#include "support/InlinePageExecutor.h"
#include "support/TestQueueHost.h"
#include "support/TestRun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

template <typename Tag> struct HTTP_SocketTestAccess;
struct ContentTag;

// The worker's own state that its tests read (the kernels it uses are tested in the content room).
template <> struct HTTP_SocketTestAccess<ContentTag> {
    static QString& protocol(HTTP_Socket& w) { return w.CurrentAddress.protocol; }
    static qint64& port(HTTP_Socket& w) { return w.CurrentAddress.port; }
    static QString& session(HTTP_Socket& w) { return w.Session_URL; }
    // The page's clean-up as its work makes it, with the worker's own snapshot.
    static QByteArray cleaned(HTTP_Socket& w, const QByteArray& page) {
        return PageWork::clean(page, w.PageSnapshot().toUtf8);
    }
    // The page re-linked as its work re-links it, with the worker's own snapshot, in the folder dir. The
    // links to what the page does not ask for are left as the re-linking writes them for a file that
    // comes (the save settles them, see the end-to-end tests).
    static QByteArray relinked(HTTP_Socket& w, const QString& dir, const QByteArray& page) {
        PageWork::Snapshot snapshot = w.PageSnapshot();
        snapshot.directory = dir;
        snapshot.relink.unaskedToWeb = false;
        return PageWork::relink(page, snapshot);
    }
    // A page of the current row taken up as the crawl takes it up when its scans come back ahead of the
    // page: the worker's snapshot, the page's work, its links admitted in turns, its addresses offered.
    // The page itself is not awaited: the row is left as its links left it.
    static void admitPage(HTTP_Socket& w, const QByteArray& page) {
        const PageWork::Snapshot snapshot = w.PageSnapshot();
        const quint64 ticket = ++w.m_row.ticket;
        w.m_row.page = HTTP_Socket::PendingPage{};
        w.m_row.page.depth = w.CurrentDepthLevel;
        w.m_row.page.run = w.m_row.page.since = w.Generation();
        w.m_row.stage = HTTP_Socket::RowStage::Working;
        w.PageLinksFound(ticket,
                         std::make_shared<const PageWork::Result>(PageWork::runCaught(page, snapshot)));
        QDeadlineTimer limit(10000);
        while (w.m_row.stage == HTTP_Socket::RowStage::AdmittingAhead && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        w.m_row.stage = HTTP_Socket::RowStage::Idle;
    }
};
using Content = HTTP_SocketTestAccess<ContentTag>;

// One row of a file-type map: MIME type, extension, short extension, download and parse flags.
struct MapRow {
    const char* mime;
    const char* ext;
    const char* shortExt;
    const char* download;
    const char* parse;
};

inline void setMap(HTTP_Socket& w, std::initializer_list<MapRow> rows) {
    editSettings(w, [&](CrawlSettings& s) {
        s.Prefs_etx_map.redim(int(rows.size()), 9);
        int r = 1;
        for (const MapRow& row : rows) {
            s.Prefs_etx_map.set(r, 2, QString::fromLatin1(row.mime));
            s.Prefs_etx_map.set(r, 3, QString::fromLatin1(row.ext));
            s.Prefs_etx_map.set(r, 4, QString::fromLatin1(row.shortExt));
            s.Prefs_etx_map.set(r, 7, QString::fromLatin1(row.download));
            s.Prefs_etx_map.set(r, 8, QString::fromLatin1(row.parse));
            ++r;
        }
    });
}

// The small web map the link tests share: pages parsed, pictures, style sheets and scripts saved.
inline void setWebMap(HTTP_Socket& w) {
    setMap(w, {{"text/html", ".html", "html", "1", "1"},
               {"text/html", ".htm", "htm", "1", "1"},
               {"image/gif", ".gif", "gif", "1", "0"},
               {"image/png", ".png", "png", "1", "0"},
               {"text/css", ".css", "css", "1", "0"},
               {"application/x-javascript", ".js", "js", "1", "0"}});
}

inline void addSkipRule(HTTP_Socket& w, const QString& code, const QString& text, bool enabled = true) {
    editSettings(w, [&](CrawlSettings& s) {
        const int r = s.Prefs_URL_Skip.appendRow();
        s.Prefs_URL_Skip.set(r, 1, code);
        s.Prefs_URL_Skip.set(r, 2, text);
        s.Prefs_URL_Skip.set(r, 3, enabled ? QStringLiteral("1") : QStringLiteral("0"));
    });
}

// A worker on a queue, with the support folders and the download folder in a temporary folder, and the
// error log of the test readable.
class ContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        AppSettings& app = *RunSettings();
        saved = {app.Folder_ErrorLogs, app.Folder_ConnectionLogs, app.Folder_Contents,
                 app.Folder_Links,     app.Folder_Cookies,        app.Folder_Emails};
        app.Folder_ErrorLogs = path("errors");
        QDir().mkpath(app.Folder_ErrorLogs);
        app.Folder_ConnectionLogs = path("Connection Logs");
        app.Folder_Contents = path("Contents");
        app.Folder_Links = path("Links");
        app.Folder_Cookies = path("Cookies");
        app.Folder_Emails = path("E-mail addresses");
        worker = std::make_unique<HTTP_Socket>(QStringLiteral("http://h.test/a/b/p.html"), 0, &host.handler,
                                               environment);
        editSettings(*worker, [&](CrawlSettings& s) {
            s.Prefs_LogTransactions = 0;
            s.Prefs_Download_Path = path("dl");
            s.Folder_ConnectionLogs = app.Folder_ConnectionLogs;
            s.Folder_Contents = app.Folder_Contents;
            s.Folder_Links = app.Folder_Links;
            s.Folder_Cookies = app.Folder_Cookies;
            s.Folder_Emails = app.Folder_Emails;
        });
        worker->PagePool = &InlinePageExecutor::shared();
        host.addRow(QStringLiteral("http://h.test/a/b/p.html"));
    }
    void TearDown() override {
        worker.reset();
        AppSettings& app = *RunSettings();
        app.Folder_ErrorLogs = saved[0];
        app.Folder_ConnectionLogs = saved[1];
        app.Folder_Contents = saved[2];
        app.Folder_Links = saved[3];
        app.Folder_Cookies = saved[4];
        app.Folder_Emails = saved[5];
    }

    QString path(const QString& rel) const { return tmp.path() + u'/' + rel; }

    // Every line written to the error log during the test.
    QStringList errorLines() const {
        QStringList lines;
        const QDir dir(RunSettings()->Folder_ErrorLogs);
        for (const QString& name : dir.entryList(QDir::Files)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                lines += QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        }
        return lines;
    }

    static QByteArray readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir tmp;
    TestQueueHost host;
    // The worker's environment: a test may set its clock or its cancel request before using the worker.
    std::shared_ptr<CrawlEnvironment> environment = appLogEnvironment();
    std::unique_ptr<HTTP_Socket> worker;
    QStringList saved;
};
