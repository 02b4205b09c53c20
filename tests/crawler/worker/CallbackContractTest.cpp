// The worker's callback object: empty answers without handlers, arguments and answers passed unchanged.
#include "crawler/worker/HTTP_InterfaceHandler.h"

#include "common/Failures.h"

#include <QSet>

#include <gtest/gtest.h>

// No handler is assigned here, so this fixes what a worker sees when nobody listens. The calls
// without a result pass simply by returning; the queries must answer zero, false or an empty
// string, even for a row and column that no list holds.
TEST(CallbackContract, WithoutHandlersEveryEventGivesTheEmptyAnswer) {
    HTTP_InterfaceHandler h;
    h.Send_FileDownloadDone(1, "text/html", "a.html", 10);
    h.Send_UpdateProgress("x");
    h.Send_NewURL("a", "http://h/a", "h", "r", 0);
    h.Send_SelectionLock(1, 2);
    h.Send_SelectionRelease(2, 1);
    h.Send_Finish("done", "IconNote");
    h.Send_UpdateListRow(0, 4, "t");
    h.Send_UpdateDocumentIcon("text/html", "a.html");
    h.Send_SetListRowPicture(0, "IconAlert");
    h.Send_UpdateTotalDownloaded(5);
    h.Send_CancelDump();
    h.Send_IncrementErrorCount();
    h.Send_FileDownloadError(0, 404, "Not Found", 4);
    h.Send_UpdateSecure(true);
    EXPECT_EQ(h.Send_GetListCount(), 0);
    EXPECT_EQ(h.Send_GetListData(3, 15), QString());
    EXPECT_EQ(h.Send_AddRowToList(), 0);
    EXPECT_FALSE(h.Send_isEmailDuplicate("a@b.c", "p", "t"));
    EXPECT_FALSE(h.Send_isURLDuplicate("http://h/"));
    EXPECT_EQ(h.Send_GetLastIndex(), 0);
    EXPECT_FALSE(h.Send_isPaused());
    EXPECT_FALSE(h.Send_isCancelled());
    EXPECT_FALSE(h.Send_isEmailValid("a@b.c", "p", "t", 1));
}

// The two selection events take their numbers in opposite orders: the lock has row then worker,
// the release worker then row. Using 10 and 3 makes a swap visible, as equal numbers would not.
TEST(CallbackContract, HandlersGetTheSenderAndTheArgumentsInTheirOrder) {
    HTTP_InterfaceHandler h;
    QList<qint64> lock, release;
    HTTP_InterfaceHandler* lockSender = nullptr;
    h.SelectionLock = [&](HTTP_InterfaceHandler& s, qint64 row, qint64 worker) {
        lockSender = &s;
        lock = {row, worker};
    };
    h.SelectionRelease = [&](HTTP_InterfaceHandler&, qint64 worker, qint64 row) { release = {worker, row}; };
    h.GetListData = [](HTTP_InterfaceHandler&, qint64 row, qint64 col) {
        return QStringLiteral("%1:%2").arg(row).arg(col);
    };
    // The set lives inside the handler and must survive between calls: the first query inserts the
    // address and answers false, the second finds it and answers true.
    h.isURLDuplicate = [seen = QSet<QString>()](HTTP_InterfaceHandler&, const QString& a) mutable {
        if (seen.contains(a)) return true;
        seen.insert(a);
        return false;
    };
    h.Send_SelectionLock(10, 3);
    h.Send_SelectionRelease(3, 10);
    EXPECT_EQ(lockSender, &h);
    EXPECT_EQ(lock, (QList<qint64>{10, 3}));
    EXPECT_EQ(release, (QList<qint64>{3, 10}));
    EXPECT_EQ(h.Send_GetListData(7, 15), "7:15");
    EXPECT_FALSE(h.Send_isURLDuplicate("http://h/x"));
    EXPECT_TRUE(h.Send_isURLDuplicate("http://h/x"));
}

TEST(CallbackContract, AFailureOfAHandlerReachesTheRaiser) {
    HTTP_InterfaceHandler h;
    // The return type is written out because a body that only throws would otherwise be deduced as
    // void, which does not fit a handler that returns text.
    h.GetListData = [](HTTP_InterfaceHandler&, qint64, qint64) -> QString { throw OutOfBoundsException(); };
    EXPECT_THROW(h.Send_GetListData(5, 1), OutOfBoundsException);
}
