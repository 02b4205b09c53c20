// A crawl reports thousands of results, many of which ask the window for what it already shows: the
// same queue row, the same picture. Asking again must leave the window exactly as asking the first time
// did, and must still mend whatever the user changed in between.
#include "WindowFixture.h"

#include "ui/main_window/PictureCanvas.h"
#include "ui/main_window/QueueView.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QScrollBar>

namespace {

void addRows(Dlg_Harvelon* w, int count) {
    QueueModel* q = w->Crawl()->model();
    for (int i = 0; i < count; ++i) {
        const int row = q->appendRow();
        const QString address = QStringLiteral("http://a.example/%1.html").arg(row);
        q->setCell(row, 1, address);
        q->setCell(row, 2, address);
    }
    q->flush();
}

// Whether row is current, the one selected row and fully in view.
::testing::AssertionResult shown(QueueView* list, int row) {
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    if (rows.size() != 1 || rows.first().row() != row)
        return ::testing::AssertionFailure() << "selected rows: " << rows.size();
    if (list->selectionModel()->currentIndex().row() != row)
        return ::testing::AssertionFailure()
               << "current row " << list->selectionModel()->currentIndex().row();
    const QRect cell = list->visualRect(list->model()->index(row, 2));
    if (!list->viewport()->rect().contains(cell))
        return ::testing::AssertionFailure() << "row " << row << " out of view at y=" << cell.y();
    return ::testing::AssertionSuccess();
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

} // namespace

TEST_F(WindowTest, SelectingTheShownRowAgainMendsWhatTheUserChanged) {
    Dlg_Harvelon* w = open();
    w->SetContentHeight(437);
    w->show();
    addRows(w, 300);
    QueueView* list = w->LB_Queue();
    QItemSelectionModel* selection = list->selectionModel();

    w->selectQueueRow(150);
    ASSERT_TRUE(shown(list, 150));
    const int currentColumn = selection->currentIndex().column();
    w->selectQueueRow(150);
    EXPECT_TRUE(shown(list, 150));

    // Scrolled away: the row comes back into view.
    list->verticalScrollBar()->setValue(0);
    w->selectQueueRow(150);
    EXPECT_TRUE(shown(list, 150));

    // Another row selected, the current one kept: the row is selected again.
    selection->select(list->model()->index(151, 0),
                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    w->selectQueueRow(150);
    EXPECT_TRUE(shown(list, 150));

    // The selection cleared, the current one kept.
    selection->clearSelection();
    w->selectQueueRow(150);
    EXPECT_TRUE(shown(list, 150));

    // Another cell of the row made current.
    selection->setCurrentIndex(list->model()->index(150, currentColumn + 2), QItemSelectionModel::NoUpdate);
    w->selectQueueRow(150);
    EXPECT_TRUE(shown(list, 150));
    EXPECT_EQ(selection->currentIndex().column(), currentColumn);

    // A row beyond the list clears the selection, as before.
    w->selectQueueRow(5000);
    EXPECT_FALSE(selection->hasSelection());
}

TEST(PictureCanvasTest, OnlyANewPictureIsPaintedAgain) {
    PictureCanvas canvas;
    canvas.resize(16, 16);
    canvas.show();
    PaintCounter counter;
    canvas.installEventFilter(&counter);
    const auto settle = [&] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    QPixmap red(16, 16);
    red.fill(Qt::red);
    QPixmap blue(16, 16);
    blue.fill(Qt::blue);
    const QIcon first(red);
    settle();

    canvas.setBackdrop(first);
    settle();
    const int afterFirst = counter.paints;
    EXPECT_GE(afterFirst, 1);
    EXPECT_EQ(canvas.backdrop().cacheKey(), first.cacheKey());

    // The same picture, also through a copy: nothing to paint.
    canvas.setBackdrop(first);
    canvas.setBackdrop(QIcon(first));
    settle();
    EXPECT_EQ(counter.paints, afterFirst);

    // A different picture, and then none: each is painted.
    canvas.setBackdrop(QIcon(blue));
    settle();
    EXPECT_GT(counter.paints, afterFirst);
    const int afterSecond = counter.paints;
    canvas.setBackdrop(QIcon());
    settle();
    EXPECT_GT(counter.paints, afterSecond);
    EXPECT_TRUE(canvas.backdrop().isNull());
}
