// Painting rules of the queue list and what a double-click opens.
#include "WindowFixture.h"

#include "common/Texts.h"
#include "crawler/worker/PictureNames.h"
#include "ui/main_window/QueuePaint.h"
#include "ui/main_window/QueueView.h"
#include "ui/main_window/WindowPictures.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <QTest>

using namespace QueuePaint;

// Even rows are grey and odd rows white, also past the last row. The selection colour needs a row
// that exists: row 3 of 3 marked as selected is still white, and row 4 is grey.
TEST(QueuePaintRules, BackgroundsAlternateAndSelectionWins) {
    struct Case {
        int row, rowCount;
        bool selected;
        QRgb colour;
    };
    for (const Case& c : {Case{0, 3, false, 0xF5F5F5}, Case{1, 3, false, 0xFFFFFF},
                          Case{2, 3, false, 0xF5F5F5}, Case{1, 3, true, 0x2E8AF7}, Case{3, 3, true, 0xFFFFFF},
                          Case{4, 3, true, 0xF5F5F5}, Case{0, 0, false, 0xF5F5F5}})
        EXPECT_EQ(rowBackground(c.row, c.rowCount, c.selected).rgb() & 0xFFFFFF, c.colour)
            << c.row << "/" << c.rowCount << " selected=" << c.selected;
}

// Columns 3 and 4 of a failed row take the warning colour even when the row is selected. Column 2
// ignores the failure and is black, or white on the selection. Row 5 lies beyond the two rows
// given, so it stays black although it is marked as failed.
TEST(QueuePaintRules, FailedRowsWarnInTypeAndSizeOnly) {
    struct Case {
        int row, column;
        bool selected, failed;
        QRgb colour;
    };
    for (const Case& c : {Case{0, 2, false, false, 0x000000}, Case{0, 2, true, false, 0xFFFFFF},
                          Case{0, 3, false, true, 0xC83400}, Case{0, 4, true, true, 0xC83400},
                          Case{0, 2, false, true, 0x000000}, Case{0, 2, true, true, 0xFFFFFF},
                          Case{5, 4, false, true, 0x000000}})
        EXPECT_EQ(cellTextColor(c.row, c.column, 2, c.selected, c.failed).rgb() & 0xFFFFFF, c.colour)
            << c.row << "," << c.column << " selected=" << c.selected << " failed=" << c.failed;
}

// The marker is an opening bracket, the error word and a blank, at the very start of the text.
// "[Error ]" therefore counts without a code, while "[Error404]" lacks the blank and does not.
TEST(QueuePaintRules, TheFailureMarkerCountsOnlyAtTheStart) {
    const QString error = QStringLiteral("Error");
    EXPECT_TRUE(isFailedRow(QStringLiteral("[Error 404]"), error));
    EXPECT_TRUE(isFailedRow(QStringLiteral("[Error ]"), error));
    EXPECT_FALSE(isFailedRow(QStringLiteral("Done [Error 404]"), error));
    EXPECT_FALSE(isFailedRow(QStringLiteral("[Error404]"), error));
    EXPECT_FALSE(isFailedRow(QStringLiteral("12 KB"), error));
    EXPECT_FALSE(isFailedRow(QString(), error));
}

TEST(OpenWebAddress, OnlyAbsoluteWebAddressesReachTheSystem) {
    struct Case {
        const char* text;
        bool opens;
    };
    for (const Case& c : {Case{"http://example.com/a?b=c", true}, Case{"https://example.com", true},
                          Case{"HTTP://EXAMPLE.COM/", true}, Case{"file:///etc/passwd", false},
                          Case{"javascript:alert(1)", false}, Case{"smb://host/share", false},
                          Case{"ftp://example.com/", false}, Case{"www.example.com", false},
                          Case{"http://", false}, Case{"", false}, Case{"/local/path", false}}) {
        QList<QUrl> opened;
        const bool answer = Dlg_Harvelon::OpenWebAddress(QString::fromLatin1(c.text),
                                                         [&](const QUrl& u) { opened.append(u); });
        EXPECT_EQ(answer, c.opens) << c.text;
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.text;
    }
}

namespace {
// Adds a queue row with the address in columns 1 and 2 and the size text in column 4, and returns
// its index. The flush comes before the return, so callers can select the row or measure it in the
// view straight away.
int addRow(Dlg_Harvelon* w, const QString& address, const QString& size = QString()) {
    QueueModel* q = w->Crawl()->model();
    const int row = q->appendRow();
    q->setCell(row, 1, address);
    q->setCell(row, 2, address);
    q->setCell(row, 4, size);
    q->flush();
    return row;
}
} // namespace

TEST_F(WindowTest, DoubleClickOpensTheSelectedWebAddressOnly) {
    Dlg_Harvelon* w = open();
    const int web = addRow(w, QStringLiteral("http://a.example/page.html"));
    const int local = addRow(w, QStringLiteral("file:///etc/passwd"));

    // Without a selection the call has to end quietly: no address is opened and no message
    // appears.
    w->LB_Queue_DoublePressed(); // nothing selected
    EXPECT_TRUE(openedUrls.isEmpty());
    EXPECT_TRUE(messages.isEmpty());

    w->selectQueueRow(local);
    w->LB_Queue_DoublePressed();
    EXPECT_TRUE(openedUrls.isEmpty());

    w->selectQueueRow(web);
    w->LB_Queue_DoublePressed();
    EXPECT_EQ(openedUrls, QList<QUrl>{QUrl(QStringLiteral("http://a.example/page.html"))});

    // With the command key held, the same double-click shows the row's details instead of opening
    // it. Both values are empty because addRow fills in neither retries nor status.
    commandKey = true;
    w->LB_Queue_DoublePressed();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Retries=\nStatus=")});
    EXPECT_EQ(openedUrls.size(), 1);
}

TEST_F(WindowTest, ARealDoubleClickOnAnyCellOpensItsRowsAddress) {
    Dlg_Harvelon* w = open();
    w->SetContentHeight(437);
    w->show();
    // A first row that is not clicked shows that the address comes from the row under the mouse
    // and not simply from the top of the list.
    addRow(w, QStringLiteral("http://a.example/"));
    const int second = addRow(w, QStringLiteral("https://b.example/x"));
    QueueView* list = w->LB_Queue();
    for (int column : {0, 2, 4}) {
        openedUrls.clear();
        // The rectangle is in viewport coordinates, which is why the mouse events go to the
        // viewport and not to the list itself.
        const QRect cell = list->visualRect(list->model()->index(second, column));
        ASSERT_TRUE(cell.isValid()) << column;
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        // A double click ends when the button comes up again.
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        EXPECT_EQ(openedUrls, QList<QUrl>{QUrl(QStringLiteral("https://b.example/x"))}) << column;
    }
}

// Paints the list into an image and reads single pixels, so the colour rules are checked as the
// view applies them and not only as functions.
TEST_F(WindowTest, TheListPaintsStripesSelectionAndWarnings) {
    Dlg_Harvelon* w = open();
    w->SetContentHeight(437);
    addRow(w, QStringLiteral("http://a.example/"));
    const int failed = addRow(w, QStringLiteral("http://b.example/"),
                              QStringLiteral("[") + GenericStrings::kError() + QStringLiteral(" 404]"));
    w->selectQueueRow(failed);
    QueueView* list = w->LB_Queue();
    const QImage image = list->viewport()->grab().toImage();
    const auto at = [&](int row, int x) {
        // Reads one pixel below the top edge of the row. Widget positions are used as image
        // positions, which holds only at a device pixel ratio of 1.
        return image.pixelColor(x, list->rowViewportPosition(row) + 1).rgb() & 0xFFFFFF;
    };
    EXPECT_EQ(at(0, 5), 0xF5F5F5u);
    // The selected row is also a failed one. Failure changes the text colour only, so the
    // background is the plain selection blue.
    EXPECT_EQ(at(1, 5), 0x2E8AF7u);
    // Below the last row the stripes go on: row 2 would be even.
    EXPECT_EQ(image.pixelColor(5, list->rowViewportPosition(1) + 20 + 1).rgb() & 0xFFFFFF, 0xF5F5F5u);
}

TEST_F(WindowTest, RowPicturesAreDrawnFromTheirNamesAndFailuresInTheErrorColour) {
    App()->Prefs_CreateFolders();
    App()->Map_Init();
    Dlg_Harvelon* w = open();
    const int row = addRow(w, QStringLiteral("http://a.example/a.png"),
                           QStringLiteral("[") + GenericStrings::kError() + QStringLiteral(" 404]"));
    QueueModel& queue = *w->Crawl()->model();
    const QAbstractItemModel& shown = *w->LB_Queue()->model();
    // Flushes the queue before reading, so that a picture set just before is visible, and asks the
    // list's own model as the view does when painting.
    const auto picture = [&] {
        queue.flush();
        return qvariant_cast<QIcon>(shown.index(row, 0).data(Qt::DecorationRole));
    };

    queue.setPicture(row, QStringLiteral("IconAlert"));
    // Copies of one QIcon share their cache key, so equal keys mean the very same icon and not
    // just one that looks alike.
    EXPECT_EQ(picture().cacheKey(), WindowPictures::named(QStringLiteral("IconAlert")).cacheKey());
    EXPECT_EQ(shown.index(row, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(0xC8, 0x34, 0x00));
    EXPECT_EQ(shown.index(row, 4).data(Qt::ForegroundRole).value<QColor>(), QColor(0xC8, 0x34, 0x00));
    // Column 2 answers with no colour at all, which leaves the choice to the view. An explicit
    // black here would be a change in behaviour.
    EXPECT_FALSE(shown.index(row, 2).data(Qt::ForegroundRole).isValid());

    // A file type's picture is looked up once, however often the list paints it.
    queue.setPicture(row, PictureNames::fileType(QStringLiteral("tempfile.png")));
    const QIcon png = picture();
    // Checked before the keys are compared, because a missing picture would make the next
    // comparison worthless.
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(picture().cacheKey(), png.cacheKey());
    // An empty name must take the picture away; the one shown before may not remain.
    queue.setPicture(row, QString());
    EXPECT_TRUE(picture().isNull());
}
