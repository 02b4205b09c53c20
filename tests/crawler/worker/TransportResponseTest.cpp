// Reception and the full parse: response text, completeness, chunk decoding, header values, cookies.
#include "TransportTestSupport.h"

#include "common/Failures.h"
#include "common/Texts.h"

#include <QFile>
#include <QSemaphore>

#include <gtest/gtest.h>

TEST(TransportChunks, DecodingFollowsTheFramingAndNeverFails) {
    TestQueueHost host;
    HTTP_Socket w("http://h.test/", 1, &host.handler);
    const QByteArray abc = "abcdefghijklmnopqrstuvwxyz";
    const QList<QPair<QByteArray, QByteArray>> table = {
        {"1a\r\n" + abc + "\r\n0\r\n\r\n", abc},
        {"1A;name=v\r\n" + abc + "\r\n0\r\n\r\n", abc},
        {"3\r\nabc\r\n2\r\nde\r\n0\r\n\r\ntrailer: x\r\n", "abcde"},
        {"3\nabc\n0\n\n", "abc"},         // line feeds only
        {"\r\n3\r\nabc\r\n0\r\n", "abc"}, // a blank line before the size
        {"a\r\nabc", "abc"},              // a chunk cut short gives what is there
        {"zz\r\nabc\r\n", ""},            // no size: nothing decoded
        {"no line break at all", "no line break at all"},
    };
    for (const auto& [in, out] : table)
        EXPECT_EQ(Access::dechunk(w, in), out) << in.constData();
}

namespace {
struct ParseFixture : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(downloads.isValid());
        host.addRow("http://files.test:8080/d/blob.bin");
        host.setCell(0, 15, "3");
        w = makeWorker(host, "http://files.test:8080/d/blob.bin", 3, downloads.path());
        w->isLocked = true;
        w->isConnected = true; // on its run, holding row 0
        Access::contentHeader(*w) = "image/png";
    }
    // A page's work comes back as a message and a file's last steps run on the disk thread: the row is
    // done once the file is in place.
    void settle() {
        ASSERT_TRUE(waitFor([&] { return !w->isPageWorkPending() && !w->isSavePending(); }));
    }
    // Bytes of the file the worker saved last.
    QByteArray saved() const {
        QFile f(w->LastSavedFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir downloads;
    TestQueueHost host;
    std::unique_ptr<HTTP_Socket> w;
};
} // namespace

TEST_F(ParseFixture, ABodyShorterThanItsLengthWaitsForTheRest) {
    QByteArray body(1000, '\0');
    for (int i = 0; i < body.size(); ++i)
        body[i] = char(i * 7); // binary, with CR, LF and NUL
    const QByteArray head =
        "HTTP/1.1 200\r\nContent-Type: application/octet-stream\r\nContent-Length: 1000\r\n\r\n";
    w->HTTP_ProcessData(head + body.left(600));
    EXPECT_EQ(host.cell(0, 15), "3");
    EXPECT_EQ(host.cell(0, 4), QString::number((head.size() + 600) * 100 / 1000) + " %");
    EXPECT_EQ(host.cell(0, 3), "application/octet-stream");
    EXPECT_EQ(w->HTTP_Buffer.size(), head.size() + 600);
    EXPECT_TRUE(
        host.progress.contains("[03] " + kErrors::kStatus_ReceivingData() + ": files.test:8080/d/blob.bin"));

    w->HTTP_ProcessData(body.mid(600));
    settle();
    EXPECT_EQ(host.cell(0, 15), Multilingua::kDone());
    EXPECT_EQ(host.totalDownloaded, head.size() + 1000); // the head counts as well
    EXPECT_EQ(host.cell(0, 4), QString::number(double(head.size() + 1000) / 1024.0, 'f', 1) + " KB");
    EXPECT_EQ(saved(), body);
    EXPECT_TRUE(w->HTTP_Buffer.isEmpty());
}

TEST_F(ParseFixture, APageWithoutItsClosingTagIsCompleteWhenTheClientDeliveredItWhole) {
    const QByteArray page = "<html><head><title>T</title></head><body>cut here";
    w->HTTP_ProcessData("HTTP/1.1 200\r\nContent-Type: text/html\r\n\r\n" + page);
    EXPECT_EQ(host.cell(0, 4), Multilingua::kProcessing());
    EXPECT_EQ(host.cell(0, 15), "3"); // a piece of a page: more may come

    w->HTTP_Buffer.clear();
    w->Event_ContentReceived(QString(), 200, page); // from the client: the whole reply
    settle();
    EXPECT_EQ(host.cell(0, 15), Multilingua::kDone());
    EXPECT_EQ(host.totalDownloaded, QByteArray("HTTP/1.1 200\r\n\r\n").size() + page.size() +
                                        QByteArray("HTTP/1.1 200\r\nContent-Type: text/html\r\n\r\n").size() +
                                        page.size());
}

TEST_F(ParseFixture, HeaderValuesAreReadAsWritten) {
    // Capitals and a charset: still a page; its closing tag ends it.
    w->HTTP_ProcessData(
        "HTTP/1.1 200\r\nContent-Type: TEXT/HTML; charset=utf-8\r\n\r\n<HTML><body>x</body></HTML>\r\n");
    settle();
    EXPECT_EQ(Access::contentHeader(*w), "TEXT/HTML");
    EXPECT_EQ(host.cell(0, 15), Multilingua::kDone());

    // Two blanks before "chunked" still mean chunked; the end marker completes it and the framing goes.
    // (The worker walked on and closed after the page: it is put back on its run, on row 0.)
    host.setCell(0, 15, "3");
    w->isLocked = w->isConnected = true;
    w->HTTP_ProcessData("HTTP/1.1 200\r\nContent-Type: text/plain\r\nTransfer-Encoding:  chunked\r\n\r\n"
                        "5\r\nhello\r\n0\r\n\r\n");
    settle();
    EXPECT_EQ(host.cell(0, 15), Multilingua::kDone());
    EXPECT_EQ(saved(), "hello");

    // Without a type the row shows the previous one; the file is saved as it came.
    host.setCell(0, 15, "3");
    w->isLocked = w->isConnected = true;
    w->HTTP_ProcessData("HTTP/1.1 200\r\nContent-Length: 4\r\n\r\nDATA");
    settle();
    EXPECT_EQ(host.cell(0, 3), "text/plain");
    EXPECT_EQ(saved(), "DATA");
}

TEST_F(ParseFixture, CookiesAreKeptOnceAndOnlyWhenTheirLogIsOn) {
    const QByteArray reply =
        "HTTP/1.1 200\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie: b=2\r\nContent-Length: 1\r\n\r\nx";
    w->HTTP_ProcessData(reply);
    EXPECT_EQ(Access::cookies(*w).size(), 1);

    editSettings(*w, [&](CrawlSettings& prefs) { prefs.Prefs_LogCookies = 1; });
    for (int i = 0; i < 2; ++i) {
        host.setCell(0, 15, "3");
        w->HTTP_ProcessData(reply);
    }
    EXPECT_EQ(Access::cookies(*w), (QStringList{"", "files.test\ta=1; Path=/", "files.test\tb=2"}));
}

TEST_F(ParseFixture, TheResponseTextOfAReplyWithoutHeadersIsStatusLineEmptyLineBody) {
    Access::command(*w) = "HEAD"; // keep the text in the buffer: the header pass waits for more
    w->HTTP_ProcessData("HTTP/1.1 200\r\nX: 1");
    EXPECT_EQ(w->HTTP_Buffer, "HTTP/1.1 200\r\nX: 1");
}

TEST_F(ParseFixture, AFailureHalfWayStillMovesTheWorkerOn) {
    // The queue refuses one cell write in the middle of the parse.
    auto write = host.handler.UpdateListRow;
    host.handler.UpdateListRow = [&](HTTP_InterfaceHandler& s, qint64 row, qint64 column,
                                     const QString& text) {
        if (column == 3) throw OutOfBoundsException();
        write(s, row, column, text);
    };
    w->HTTP_ProcessData("HTTP/1.1 200\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_EQ(host.cell(0, 15), Multilingua::kDone());
    EXPECT_TRUE(w->HTTP_Buffer.isEmpty());
    EXPECT_FALSE(w->isLocked); // on to the next row: none left, so the run ended
}

TEST_F(ParseFixture, AWorkerClosedByTheCancelRequestDuringTheScanTakesNoFurtherRow) {
    host.addRow("http://files.test:8080/d/next.bin");
    auto cancelling = appLogEnvironment();
    cancelling->cancelChordPressed = [] { return true; };
    w->setEnvironment(cancelling);
    w->HTTP_ProcessData("HTTP/1.1 200\r\nContent-Type: text/html\r\n\r\n<html><img src=a.gif></html>");
    settle(); // the scan's result is applied: its links queued, the request heard
    EXPECT_EQ(host.cell(0, 15), Multilingua::kDone()); // the page in hand is finished and saved
    EXPECT_FALSE(saved().isEmpty());
    EXPECT_EQ(host.cell(1, 15), ""); // the next row is left for the others
    EXPECT_FALSE(w->isLocked);
    EXPECT_FALSE(w->isRequestOutstanding());
}

TEST_F(ParseFixture, APageSavedAfterItsRunEndedGoesThroughTheDiskPoolAndKeepsTheCrawlOpen) {
    auto cancelling = appLogEnvironment();
    cancelling->cancelChordPressed = [] { return true; };
    w->setEnvironment(cancelling);
    host.workers = {w.get()};
    QList<bool> doneAtFinish;
    host.onFinish = [&] { doneAtFinish.append(host.cell(0, 15) == Multilingua::kDone()); };
    // Every disk thread is held: a save that did not go through the disk pool would be in place at once.
    CrawlEngine& engine = *checkedPtr(cancelling->engine);
    const int threads = engine.options().diskThreads;
    // The semaphores belong to the held jobs as much as to the test: a job may still be waking from its
    // wait when the test returns.
    auto started = std::make_shared<QSemaphore>(), gate = std::make_shared<QSemaphore>();
    auto passed = std::make_shared<QSemaphore>();
    for (int i = 0; i < threads; ++i)
        engine.queueDisk([started, gate, passed] {
            started->release();
            gate->acquire();
            passed->release();
        });
    started->acquire(threads);
    std::unique_ptr<void, std::function<void(void*)>> opened(gate.get(), [&](void*) {
        gate->release(threads);
        passed->acquire(threads);
    });

    w->HTTP_ProcessData("HTTP/1.1 200\r\nContent-Type: text/html\r\n\r\n<html><img src=a.gif></html>");
    ASSERT_TRUE(waitFor([&] { return !w->isPageWorkPending(); }));
    EXPECT_FALSE(w->isConnected); // the cancel request ended the run among the page's links
    EXPECT_TRUE(w->isSavePending());
    EXPECT_TRUE(w->isFinishingPage());
    EXPECT_FALSE(QFile::exists(w->LastSavedFile));
    EXPECT_NE(host.cell(0, 15), Multilingua::kDone());
    ASSERT_FALSE(doneAtFinish.isEmpty());

    opened.reset();
    settle();
    EXPECT_EQ(host.cell(0, 15), Multilingua::kDone());
    EXPECT_FALSE(saved().isEmpty());
    EXPECT_TRUE(host.savedRows.contains(0));
    EXPECT_FALSE(w->isFinishingPage());
    // The window hears once more when the page is settled, and only then may end the crawl.
    ASSERT_FALSE(doneAtFinish.isEmpty());
    EXPECT_TRUE(doneAtFinish.last());
}
