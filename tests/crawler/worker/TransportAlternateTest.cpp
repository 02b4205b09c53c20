// The dormant alternate transport: its two handlers, called directly.
#include "TransportTestSupport.h"

#include "common/Failures.h"
#include "common/Texts.h"
#include "crawler/worker/HTTP_KX_HTTPSocket.h"

#include <gtest/gtest.h>

namespace {
// Calls the page and error handlers of the HTTP_KX_HTTPSocket that a worker owns, with no network
// involved. For pages, CapturingWorker overrides HTTP_ProcessData and keeps the response text the
// handler builds. For errors, a plain HTTP_Socket is used and the result is read from its row in
// the test queue.
struct CapturingWorker : HTTP_Socket {
    using HTTP_Socket::HTTP_Socket;
    QList<QByteArray> received;
    void HTTP_ProcessData(const QByteArray& data) override { received << data; }
};
} // namespace

TEST(TransportAlternate, APageReachesTheWorkerAsResponseText) {
    TestQueueHost host;
    CapturingWorker w("http://h.test/", 1, &host.handler);
    HTTP_KX_HTTPSocket& kx = *w.HTTPKXHTTPSocket;
    KXHeaderCollection none;
    kx.Event_PageReceived("http://h.test/a", 200, &none, "body");
    KXHeaderCollection some{"Content-Type: text/plain\r\nX-A: 1"};
    // Header lines go between the status line and the blank line; with an empty collection the
    // blank line follows the status at once.
    kx.Event_PageReceived("http://h.test/b", 404, &some, "gone");
    EXPECT_EQ(w.received,
              (QList<QByteArray>{"HTTP/1.1 200\r\n\r\nbody",
                                 "HTTP/1.1 404\r\nContent-Type: text/plain\r\nX-A: 1\r\n\r\ngone"}));
    EXPECT_TRUE(kx.PageReceived);
    // An empty collection is accepted, a null one throws.
    EXPECT_THROW(kx.Event_PageReceived("x", 200, nullptr, "b"), NilObjectException);
}

TEST(TransportAlternate, AnErrorMarksTheRowOnlyBeforeAnyPage) {
    TestQueueHost host;
    host.addRow("http://h.test/a");
    // Column 15 carries the worker's number, the 1 that w is built with.
    host.setCell(0, 15, "1");
    HTTP_Socket w("http://h.test/", 1, &host.handler);
    HTTP_KX_HTTPSocket& kx = *w.HTTPKXHTTPSocket;
    kx.Event_Error(102);
    EXPECT_EQ(host.rows[0].picture, "IconAlert");
    EXPECT_EQ(host.cell(0, 3), "--");
    EXPECT_EQ(host.cell(0, 4), "[" + GenericStrings::kError() + " 102]");
    EXPECT_EQ(host.cell(0, 15), "1"); // still the worker's
    EXPECT_EQ(host.errorCount, 1);

    KXHeaderCollection none;
    kx.Event_PageReceived("http://h.test/a", 200, &none, "x");
    // A blank row makes any mark left by the second error visible.
    host.rows[0] = TestQueueHost::Row();
    kx.Event_Error(103);
    EXPECT_EQ(host.errorCount, 1);
    EXPECT_EQ(host.cell(0, 4), "");
}
