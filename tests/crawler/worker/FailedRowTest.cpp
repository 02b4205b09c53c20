// Rows whose file never reached the disk end as failed: a page or file whose handling fails with a
// logged failure, and a body that cannot be decompressed. Only a written file is reported as saved.
// Whatever failed a row, it counts once among the crawl's errors.
#include "TransportTestSupport.h"

#include "common/Texts.h"
#include "crawler/worker/CrawlEngine.h"
#include "support/FileSizeLimit.h"
#include "support/TestRun.h"

#include <QDirIterator>

#include <gtest/gtest.h>

namespace {

struct FailedRowTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(downloads.isValid());
    }
    // Worker 1 fetches the one row of path, on a queue of its own, until its run ends.
    void crawl(const QByteArray& path, const std::function<void(HTTP_Socket&)>& prepare = {},
               int timeoutMs = 10000) {
        worker.reset();
        host = std::make_unique<TestQueueHost>();
        host->addRow(server.url(QString::fromLatin1(path)));
        worker = makeWorker(*host, server.url("/"), 1, downloads.path());
        if (prepare) prepare(*worker);
        worker->isLocked = true;
        worker->Connect();
        ASSERT_TRUE(waitFor([&] { return !host->finishes.isEmpty(); }, timeoutMs));
    }
    QStringList savedFiles() const {
        QStringList files;
        QDirIterator it(downloads.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(downloads.path()).relativeFilePath(it.next());
        return files;
    }
    void expectFailedRow(const QString& detail) {
        EXPECT_EQ(host->cell(0, 15), Multilingua::kDone());
        if (!detail.isEmpty()) {
            EXPECT_EQ(host->cell(0, 13), GenericStrings::kError());
        }
        EXPECT_TRUE(host->cell(0, 4).startsWith("[" + GenericStrings::kError()))
            << host->cell(0, 4).toStdString();
        if (!detail.isEmpty()) {
            EXPECT_EQ(host->cell(0, 3), detail);
        }
        EXPECT_EQ(host->errorCount, 1);
        EXPECT_TRUE(host->doneRowsReported.isEmpty()) << "never shown as a finished file";
        EXPECT_TRUE(host->savedRows.isEmpty());
        EXPECT_TRUE(savedFiles().isEmpty()) << savedFiles().join(' ').toStdString();
    }

    ScriptedHttpServer server;
    QTemporaryDir downloads;
    std::unique_ptr<TestQueueHost> host = std::make_unique<TestQueueHost>();
    std::unique_ptr<HTTP_Socket> worker;
};

// A file-type map cut to three columns cannot be read: every lookup in it fails as out of bounds.
void narrowMap(HTTP_Socket& w) {
    editSettings(w,
                 [](CrawlSettings& prefs) { prefs.Prefs_etx_map.redim(prefs.Prefs_etx_map.rowBound(), 3); });
}

} // namespace

TEST_F(FailedRowTest, AParseOrSaveThatFailsEndsTheRowAsFailed) {
    struct Case {
        QByteArray path, type, body;
        bool pool; // the page's work done in the crawl's thread pool (else at once, as the tests do)
    };
    const QByteArray page = "<html><body><a href=\"a.html\">a</a><img src=\"p.gif\"></body></html>";
    const QList<Case> cases = {
        {"/page.html", "text/html", page, false},
        {"/page.html", "text/html", page, true},
        {"/notes.txt", "text/plain", "only the save reads the map", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.constData() + std::string(c.pool ? " in the pool" : ""));
        ScriptedHttpServer::Script script;
        script.headers = {{"Content-Type", c.type}};
        script.body = c.body;
        server.route(c.path, script);
        crawl(c.path, [&](HTTP_Socket& w) {
            narrowMap(w);
            if (c.pool) w.PagePool = &TestRun::engine().pages();
        });
        // A file that is not parsed fails when its body begins to arrive; the parse then shows its type.
        expectFailedRow(c.type == "text/html" ? QStringLiteral("Out of Bounds Exception") : QString());
        EXPECT_EQ(host->cell(0, 13), GenericStrings::kError());
        EXPECT_EQ(host->cell(0, 14), QString::number(HTTP_Socket::kPageFailureKind));
    }
}

TEST_F(FailedRowTest, APageWhoseWorkThrowsFailsItsRowAndTheCrawlGoesOn) {
    // Skip rules cut to one column: the link scan itself fails, wherever the page's work runs.
    server.page("/page.html", "<html><body><a href=\"a.html\">a</a></body></html>");
    for (const bool pool : {false, true}) {
        SCOPED_TRACE(pool ? "in the pool" : "at once");
        crawl("/page.html", [&](HTTP_Socket& w) {
            editSettings(w, [](CrawlSettings& prefs) { prefs.Prefs_URL_Skip = TextGrid(1, 1); });
            if (pool) w.PagePool = &TestRun::engine().pages();
        });
        expectFailedRow(QStringLiteral("Out of Bounds Exception"));
        EXPECT_EQ(host->cell(0, 14), QString::number(HTTP_Socket::kPageFailureKind));
        EXPECT_EQ(host->rows.size(), 1) << "no link of the page is queued";
        EXPECT_FALSE(worker->isPageWorkPending());
    }
}

TEST_F(FailedRowTest, AWrittenFileIsReportedAsSavedOnce) {
    server.page("/notes.txt", "kept", "text/plain");
    crawl("/notes.txt");
    EXPECT_EQ(host->doneRowsReported, QList<qint64>{0});
    EXPECT_EQ(host->savedRows, QList<qint64>{0});
    EXPECT_EQ(host->errorCount, 0);
    EXPECT_EQ(savedFiles().size(), 1);
}

TEST_F(FailedRowTest, ABodyThatCannotBeDecompressedIsAFailedRowAndNothingIsSaved) {
    struct Case {
        QByteArray encoding, body;
    };
    // Bodies the client cannot decode and says so.
    const QList<Case> cases = {
        {"gzip", "this is not gzip data at all, just text"},
        {"deflate", "\x01\x02\x03 not a deflate stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding.constData());
        ScriptedHttpServer::Script script;
        script.headers = {{"Content-Type", "text/plain"}, {"Content-Encoding", c.encoding}};
        script.body = c.body;
        server.route("/packed.txt", script);
        crawl("/packed.txt");
        expectFailedRow(QString());
    }
}

TEST_F(FailedRowTest, AWellCompressedBodyIsSavedDecoded) {
    const QByteArray text = QByteArray(4000, 'x') + QByteArray("tail");
    ScriptedHttpServer::Script script;
    script.headers = {{"Content-Type", "text/plain"}, {"Content-Encoding", "deflate"}};
    script.body = qCompress(text, 9).mid(4); // the zlib stream without Qt's length prefix
    server.route("/packed.txt", script);
    crawl("/packed.txt");
    EXPECT_EQ(host->savedRows, QList<qint64>{0});
    ASSERT_EQ(savedFiles().size(), 1);
    QFile saved(downloads.filePath(savedFiles().first()));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), text);
}

TEST_F(FailedRowTest, EveryWayARowFailsCountsOneError) {
    // A full disk fails some rows as their body arrives and others as their file is written; a server
    // fails others. Each failed row is one error of the crawl, whatever failed it.
    struct Case {
        const char* name;
        QByteArray path;
        ScriptedHttpServer::Script script;
        qint64 kind;
        std::function<void()> before; // runs before the crawl, with the limit below in force
        rlim_t fileSizeLimit;         // 0: none
    };
    ScriptedHttpServer::Script streamed;
    streamed.headers = {{"Content-Type", "application/octet-stream"}};
    streamed.generatedBytes = 1024 * 1024;
    // Small enough to arrive whole with its head, then written into its file.
    ScriptedHttpServer::Script small = streamed;
    small.generatedBytes = 100 * 1024;
    ScriptedHttpServer::Script tooLarge;
    tooLarge.headers = {{"Content-Type", "text/html"}};
    tooLarge.generatedBytes = HTTP_Socket::kMemoryBodyLimit + 1024 * 1024;
    tooLarge.contentLength = false;
    ScriptedHttpServer::Script missing;
    missing.status = 404;
    missing.headers = {{"Content-Type", "text/html"}};
    missing.body = "<html>gone</html>";
    ScriptedHttpServer::Script text;
    text.headers = {{"Content-Type", "text/plain"}};
    text.body = "a file whose folder cannot be made";
    const QString siteFolder =
        downloads.filePath(QStringLiteral("127.0.0.1_") + QString::number(server.port()));
    const QList<Case> cases = {
        {"a streamed body that cannot be written",
         "/full.bin",
         streamed,
         HTTP_Socket::kWriteFailureKind,
         {},
         64 * 1024},
        {"a small file that cannot be written",
         "/full-small.bin",
         small,
         HTTP_Socket::kWriteFailureKind,
         {},
         64 * 1024},
        {"a page too large", "/huge.html", tooLarge, 4, {}, 0},
        {"a status failure", "/missing.html", missing, 4, {}, 0},
        {"a file that cannot be saved", "/blocked.txt", text, HTTP_Socket::kWriteFailureKind,
         [&] {
             // A file where the site's folder should be.
             QDir(siteFolder).removeRecursively();
             QFile blocker(siteFolder);
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.route(c.path, c.script);
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (c.fileSizeLimit > 0) limit = std::make_unique<FileSizeLimit>(c.fileSizeLimit);
            if (c.before) c.before();
            crawl(c.path, {}, 60000);
        }
        EXPECT_EQ(host->cell(0, 15), Multilingua::kDone());
        EXPECT_EQ(host->cell(0, 13), GenericStrings::kError());
        EXPECT_EQ(host->cell(0, 14), QString::number(c.kind));
        EXPECT_EQ(host->errorCount, 1) << host->cell(0, 3).toStdString();
        EXPECT_TRUE(host->savedRows.isEmpty());
        QFile::remove(siteFolder);
    }
}
