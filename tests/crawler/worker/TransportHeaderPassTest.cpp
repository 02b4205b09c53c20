// The header pass: the six size comparisons at their edges, the file-handling choices, and what
// follows from the status gate.
#include "TransportTestSupport.h"

#include "common/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {
struct HeaderPassFixture : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(downloads.isValid());
        ScriptedHttpServer::Script silent;
        silent.silent = true;
        server.route("/f/data.bin", silent);
    }
    // Worker 1 holding row 0 (the silent address) in two-step mode, before its head has arrived.
    void prepare(int fileHandling) {
        w.reset();
        host = std::make_unique<TestQueueHost>();
        host->addRow(server.url("/f/data.bin"));
        host->setCell(0, 15, "1");
        w = makeWorker(*host, server.url("/f/data.bin"), 1, downloads.path());
        editSettings(*w, [&](CrawlSettings& prefs) { prefs.Prefs_FileHandling = fileHandling; });
        editSettings(*w, [&](CrawlSettings& prefs) { prefs.Prefs_HeadBeforeGet = 1; });
        w->Init();
        w->isLocked = true;
        w->isConnected = true;
    }
    // Runs the pass on a head (with the disk's answer about the file, where it asks); answers true when
    // the full fetch was started.
    bool pass(const QByteArray& head) {
        w->HTTP_ProcessData(head + "\r\n\r\n");
        waitFor([&] { return w->isRequestOutstanding() || host->cell(0, 15) != "1"; });
        return Access::command(*w) == "GET" && w->isRequestOutstanding();
    }
    static QByteArray head(qint64 length, const QByteArray& type = "application/octet-stream",
                           const QByteArray& extra = {}) {
        return "HTTP/1.1 200\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(length) +
               extra;
    }
    ScriptedHttpServer server;
    QTemporaryDir downloads;
    std::unique_ptr<TestQueueHost> host;
    std::unique_ptr<HTTP_Socket> w;
};
} // namespace

TEST_F(HeaderPassFixture, TheSizeComparisonsAtTheirEdges) {
    const qint64 limit = 200 * 1024;
    const QString tooBig = "[" + Multilingua::kTooBig() + "]";
    const QString tooSmall = "[" + Multilingua::kTooSmall() + "]";
    const struct {
        qint64 rule;
        qint64 length;
        QString note; // empty: fetched
    } cases[] = {{0, limit - 1, ""}, {0, limit, tooBig},
                 {1, limit, ""},     {1, limit + 1, tooBig},
                 {2, limit + 1, ""}, {2, limit, tooSmall},
                 {3, limit, ""},     {3, limit - 1, tooSmall},
                 {4, limit, ""},     {4, limit + 1, "[" + Multilingua::kSize() + " <>]"},
                 {5, limit + 1, ""}, {5, limit, "[" + Multilingua::kSize() + " =]"}};
    for (const auto& c : cases) {
        prepare(0);
        editSettings(*w, [&](CrawlSettings& prefs) { prefs.Prefs_FileSize1 = 1; });
        editSettings(*w, [&](CrawlSettings& prefs) { prefs.Prefs_FileSize1Rule = c.rule; });
        const bool fetched = pass(head(c.length));
        SCOPED_TRACE(QStringLiteral("rule %1 length %2").arg(c.rule).arg(c.length).toStdString());
        EXPECT_EQ(fetched, c.note.isEmpty());
        if (c.note.isEmpty()) {
            EXPECT_EQ(host->cell(0, 15), "1");
        } else {
            EXPECT_EQ(host->cell(0, 15), Multilingua::kDone());
            EXPECT_EQ(host->cell(0, 3), c.note);
            EXPECT_EQ(host->cell(0, 4), Multilingua::kSkipped());
            EXPECT_EQ(Access::command(*w), "HEAD");
        }
    }
}

TEST_F(HeaderPassFixture, RulesThatDecideAloneOrNotAtAll) {
    // Rule 2 on its own: 1 MB at most.
    prepare(0);
    editSettings(*w, [&](CrawlSettings& prefs) { prefs.Prefs_FileSize2 = 1; });
    EXPECT_FALSE(pass(head(2 * 1048576)));
    EXPECT_EQ(host->cell(0, 3), "[" + Multilingua::kTooBig() + "]");

    // A page is always fetched, its note dropped.
    prepare(0);
    editSettings(*w, [&](CrawlSettings& prefs) { prefs.Prefs_FileSize1 = 1; });
    EXPECT_TRUE(pass(head(10, "TEXT/HTML; charset=utf-8")));

    // Without a length, or with the length of an encoded body, the head cannot tell the file's size: the
    // factory rule 1 ("at least 200 KB") is judged on the body as it arrives and at its end.
    for (const QByteArray& shape : {QByteArray("HTTP/1.1 200\r\nContent-Type: image/gif"),
                                    head(10, "image/gif", "\r\nContent-Encoding: gzip")}) {
        prepare(0);
        editSettings(*w, [&](CrawlSettings& prefs) { prefs.Prefs_FileSize1 = 1; });
        EXPECT_TRUE(pass(shape)) << shape.toStdString();
        EXPECT_EQ(host->cell(0, 3), "");
    }
    // A length given as it is stands: 10 bytes are too small.
    prepare(0);
    editSettings(*w, [&](CrawlSettings& prefs) { prefs.Prefs_FileSize1 = 1; });
    EXPECT_FALSE(pass(head(10, "image/gif", "\r\nContent-Encoding: identity")));
    EXPECT_EQ(host->cell(0, 3), "[" + Multilingua::kTooSmall() + "]");

    // A comparison outside the six never passes and leaves no note.
    prepare(0);
    editSettings(*w, [&](CrawlSettings& prefs) { prefs.Prefs_FileSize1 = 1; });
    editSettings(*w, [&](CrawlSettings& prefs) { prefs.Prefs_FileSize1Rule = 9; });
    EXPECT_FALSE(pass(head(5)));
    EXPECT_EQ(host->cell(0, 15), Multilingua::kDone());
    EXPECT_EQ(host->cell(0, 3), "");

    // A head cut before its end decides nothing.
    prepare(0);
    w->HTTP_ProcessData("HTTP/1.1 200\r\nContent-Length: 5\r\n");
    EXPECT_EQ(Access::command(*w), "HEAD");
    EXPECT_EQ(host->cell(0, 15), "1");
}

TEST_F(HeaderPassFixture, TheFourFileHandlingChoices) {
    // Where the row's file lies: the probe of "just skip it" names it.
    prepare(3);
    ASSERT_TRUE(pass(head(5)));
    const QString local = w->LastSavedFile;
    ASSERT_FALSE(local.isEmpty());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(local).path()));
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            f.setFileTime(QDateTime(QDate(2020, 5, 1), QTime(10, 0, 0)), QFileDevice::FileModificationTime));
    }
    const QByteArray same = "\r\nLast-Modified: Fri, 01 May 2020 10:00:00 GMT";
    const QByteArray newer = "\r\nLast-Modified: Sat, 02 May 2020 10:00:00 GMT";
    const struct {
        int handling;
        QByteArray extra;
        QString note;
    } cases[] = {{0, same, ""},
                 {2, same, ""},
                 {1, same, "[" + Multilingua::kOlder() + "]"},
                 {1, newer, ""},
                 {1, "", ""}, // no date: the rule does not decide
                 {3, "", "[" + Multilingua::kExists() + "]"}};
    for (const auto& c : cases) {
        prepare(c.handling);
        const bool fetched = pass(head(5, "application/octet-stream", c.extra));
        SCOPED_TRACE(
            QStringLiteral("handling %1 %2").arg(c.handling).arg(QString::fromLatin1(c.extra)).toStdString());
        EXPECT_EQ(fetched, c.note.isEmpty());
        if (!c.note.isEmpty()) {
            EXPECT_EQ(host->cell(0, 3), c.note);
            EXPECT_EQ(host->cell(0, 4), Multilingua::kSkipped());
            EXPECT_EQ(host->cell(0, 15), Multilingua::kDone());
        }
    }
}

TEST_F(HeaderPassFixture, ARowFinishedByTheStatusGateIsNotFetched) {
    prepare(3);
    EXPECT_FALSE(pass("HTTP/1.1 404\r\nContent-Type: text/html"));
    EXPECT_EQ(host->cell(0, 4), "[" + GenericStrings::kError() + " 404]");
    EXPECT_EQ(Access::command(*w), "HEAD");
    EXPECT_FALSE(w->isLocked); // moved on: no row left
    EXPECT_EQ(server.hits("/f/data.bin"), 0);
}

TEST(HeaderPassCrawl, TheHeadIsAskedOnlyWhereItsAnswerCanSkipTheFile) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    // Saved as "doc.txt": the name the type gives it, not the address's own. So is "/f/doc.txt".
    server.page("/f/doc", "the document", "text/plain");
    server.page("/f/doc.txt", "the document", "text/plain");
    // The folder's names are read on the disk pool when "/f/other" asks; its answer takes long enough
    // for that read to be back before "/f/doc" is asked, however busy the machine.
    ScriptedHttpServer::Script other;
    other.headers = {{"Content-Type", "text/plain"}};
    other.body = "another document";
    other.pieceDelayMs = 300;
    server.route("/f/other", other);
    const struct {
        const char* name;
        int handling;
        bool sizeRule;
        const char* fileThere; // in the address's folder before the crawl
        bool earlierCrawl;     // one of "/f/other" ran in the same download folder before the file was put
        const char* second;    // a second row
        QByteArray methods;    // asked, in order
    } cases[] = {
        {"newer rule, nothing on disk", 1, false, nullptr, false, nullptr, "GET"},
        {"skip rule, nothing on disk", 3, false, nullptr, false, nullptr, "GET"},
        {"newer rule, file on disk", 1, false, "doc.txt", false, nullptr, "HEAD GET"}, // no date: fetched
        {"skip rule, file on disk", 3, false, "doc.txt", false, nullptr, "HEAD"},
        {"size rule, nothing on disk", 0, true, nullptr, false, nullptr, "HEAD GET"},
        // The head names the type: the file there is not this one's.
        {"skip rule, the name another type gives on disk", 3, false, "doc.html", false, nullptr, "HEAD GET"},
        {"skip rule, file put there after an earlier crawl", 3, false, "doc.txt", true, nullptr, "HEAD"},
        // The folder did not exist when the first row asked; the second row's name is the first's file.
        {"skip rule, two addresses saved under one name", 3, false, nullptr, false, "/f/doc.txt", "GET HEAD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir downloads;
        ASSERT_TRUE(downloads.isValid());
        const auto crawl = [&](const QStringList& paths) {
            TestQueueHost host;
            for (const QString& path : paths)
                host.addRow(server.url(path));
            auto w = makeWorker(host, server.url("/"), 1, downloads.path());
            editSettings(*w, [&](CrawlSettings& prefs) {
                prefs.Prefs_HeadBeforeGet = 1;
                prefs.Prefs_FileHandling = c.handling;
                prefs.Prefs_FileSize1 = c.sizeRule ? 1 : 0;
                prefs.Prefs_FileSize1Rule = 5; // "is not equal to" 0 bytes: passes
                prefs.Prefs_FileSize1Size = 0;
            });
            w->Init();
            w->isLocked = true;
            w->Connect();
            EXPECT_TRUE(waitFor([&] { return !w->isConnected && !w->isSavePending(); }, 10000));
            for (qsizetype row = 0; row < paths.size(); ++row)
                EXPECT_EQ(host.cell(row, 15), Multilingua::kDone()) << row;
        };
        if (c.earlierCrawl) crawl({"/f/other"});
        if (c.fileThere) {
            const QString folder = downloads.path() + QStringLiteral("/127.0.0.1_%1/f").arg(server.port());
            ASSERT_TRUE(QDir().mkpath(folder));
            QFile f(folder + u'/' + QString::fromLatin1(c.fileThere));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        const qsizetype before = server.requests().size();
        // A crawl's first look into a folder has it read on the disk pool: until then its files go
        // without a head, and their saves decide alone. Here another file of the folder comes first.
        QStringList paths{"/f/other", "/f/doc"};
        if (c.second) paths << QString::fromLatin1(c.second);
        crawl(paths);
        QByteArrayList methods;
        for (qsizetype i = before; i < server.requests().size(); ++i)
            if (server.requests()[i].path != "/f/other") methods << server.requests()[i].method;
        EXPECT_EQ(methods.join(' '), c.methods);
    }
}
