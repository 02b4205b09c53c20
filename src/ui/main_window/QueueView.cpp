/*
 * Draws the queue table: the view paints the striped filler rows below the data, then lets
 * QTableView draw the real rows through the delegate. Both take their colours from QueuePaint and
 * must use the same row height, or the stripes would no longer line up. The delegate asks the
 * model for texts, pictures and the failure marker each time it paints a cell.
 */
#include "ui/main_window/QueueView.h"

#include "common/Texts.h"
#include "crawler/controller/QueueModel.h"
#include "ui/main_window/QueuePaint.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>

QueueDelegate::QueueDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_failureMarker(QueuePaint::failureMarker(GenericStrings::kError())) {}

void QueueDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    const QAbstractItemModel* model = index.model();
    const int row = index.row();
    const int column = index.column();
    const int rowCount = model ? model->rowCount() : 0;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // Only the type and size columns show a failure (QueuePaint::isFailedRow with the marker made once).
    const bool failed = (column == 3 || column == 4) &&
                        index.sibling(row, 4).data().toString().startsWith(m_failureMarker);

    painter->save();
    painter->fillRect(option.rect, QueuePaint::rowBackground(row, rowCount, selected));
    const QColor ink = QueuePaint::cellTextColor(row, column, rowCount, selected, failed);
    const QRect cell = option.rect;
    painter->setFont(option.font);
    painter->setPen(ink);

    if (column == 2) {
        const QString tag = index.data(QueueModel::TagRole).toString();
        // The lookup is optional; without it, or without an icon for the tag, the text still
        // starts at the same offset.
        const QIcon icon = m_iconLookup ? m_iconLookup(tag) : QIcon();
        if (!icon.isNull())
            icon.paint(painter,
                       QRect(cell.left() + QueuePaint::kIconX, cell.top() + QueuePaint::kIconY, 16, 16));
        const QString text = index.data().toString();
        const QRect textRect(cell.left() + QueuePaint::kTextX, cell.top(), cell.width() - QueuePaint::kTextX,
                             cell.height());
        // The text in this column is not shortened, so clipping keeps a long one from running into
        // the next cell.
        painter->setClipRect(cell);
        painter->drawText(QPoint(textRect.left(), cell.top() + QueuePaint::kTextBaseline), text);
    } else {
        const QIcon picture = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
        QRect textRect = cell.adjusted(2, 0, -2, 0);
        if (!picture.isNull()) {
            picture.paint(painter, QRect(cell.left() + 2, cell.top() + 2, 16, 16));
            // Leaves room for the 16-pixel picture, which starts 2 pixels in, and a gap of 2
            // pixels after it.
            textRect.setLeft(cell.left() + 20);
        }
        const QVariant align = index.data(Qt::TextAlignmentRole);
        const int flags = (align.isValid() ? align.toInt() : int(Qt::AlignLeft | Qt::AlignVCenter)) |
                          int(Qt::AlignVCenter) | int(Qt::TextSingleLine);
        painter->drawText(
            textRect, flags,
            painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, textRect.width()));
    }
    // The view uses one painter for many cells, so the clip, font and pen set here must not carry
    // over.
    painter->restore();
}

QSize QueueDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(QueuePaint::kRowHeight);
    return s;
}

QueueView::QueueView(QWidget* parent) : QTableView(parent) {}

void QueueView::paintEvent(QPaintEvent* event) {
    // The stripes go on below the last row, so an empty or short queue looks like the full list.
    {
        // The braces end this painter before the base class opens its own, since Qt allows only
        // one active painter on a widget at a time.
        QPainter p(viewport());
        const int rows = model() ? model()->rowCount() : 0;
        int top = 0;
        // Filler rows go on counting from the row count, so the stripes alternate without a break
        // after the last real row.
        int index = rows;
        if (rows > 0) {
            const int last = rowViewportPosition(rows - 1);
            top = last + rowHeight(rows - 1);
        } else {
            top = 0;
            index = 0;
        }
        // Skips filler rows above the visible area. With a top of -50 and rows of 20, the index
        // moves on by 2 and top becomes -10, as the remainder keeps its sign in C++.
        if (top < 0) {
            index += (-top) / QueuePaint::kRowHeight;
            top = top % QueuePaint::kRowHeight;
        }
        for (int y = top; y < viewport()->height(); y += QueuePaint::kRowHeight, ++index)
            p.fillRect(0, y, viewport()->width(), QueuePaint::kRowHeight,
                       QueuePaint::rowBackground(index, rows, false));
    }
    QTableView::paintEvent(event);
}

// The position is not checked, so a left double-click on the empty area below the rows also emits
// the signal.
void QueueView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) Q_EMIT doublePressed();
}
