/*
 * Implements a two-column tree widget used as a flat list, with a delegate that sizes and paints
 * its rows and supplies the in-place editors. Editing starts in editCell, which has the view ask
 * the delegate for an editor; the delegate records a line edit in m_editor, and closeEditor clears
 * it again. Committing runs back through the delegate, which cleans the text before it reaches the
 * item. Presses, double presses and drops go out through optional hooks, each tested before it is
 * called. Row colours come from one pair of static functions, so the delegate's cells and the
 * stripes below the last row match.
 */
#include "ui/lists/AddressListBox.h"

#include "core/desktop/Pictures.h"
#include "ui/lists/ListDrops.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

class AddressListDelegate : public QStyledItemDelegate {
public:
    explicit AddressListDelegate(AddressListBox* list) : QStyledItemDelegate(list), m_list(list) {}

    // Only the height is forced. paintEvent steps its stripes by the same kRowHeight, so a
    // different height here would put real rows and empty stripes out of step.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(AddressListBox::kRowHeight);
        return size;
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Remembered so that the list can commit or close the editor later. The field is a
        // QPointer, so it also turns null if the view destroys the editor.
        if (auto* line = qobject_cast<QLineEdit*>(editor)) m_list->m_editor = line;
        return editor;
    }

    // The view calls this when the editor opens and again when the cell's data changes during
    // editing, so the whole text is reselected both times.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        QStyledItemDelegate::setEditorData(editor, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) line->selectAll();
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        // Pasted text may hold TABs and line breaks, which the settings file cannot keep.
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            model->setData(index, ListDrops::clean(line->text()), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const int row = index.row();
        painter->fillRect(option.rect, AddressListBox::rowBackground(row, selected));
        const QColor text = AddressListBox::textColour(selected);
        if (index.column() != 1) {
            // The list draws the check box and the address itself, in the row's text colour.
            QStyleOptionViewItem opt = option;
            // With the selected state left on, the style would draw its own highlight over the
            // background filled above. Both text roles are then set, so the colour holds whichever
            // one the style picks.
            opt.state &= ~QStyle::State_Selected;
            opt.state &= ~QStyle::State_HasFocus;
            opt.palette.setColor(QPalette::Text, text);
            opt.palette.setColor(QPalette::HighlightedText, text);
            QStyledItemDelegate::paint(painter, opt, index);
            return;
        }
        painter->save();
        const QRect cell = option.rect;
        const QPixmap marker = Icon_DoubleArrow().pixmap(QSize(12, 12));
        painter->drawPixmap(cell.left() + AddressListBox::kMarkerX, cell.top() + AddressListBox::kMarkerY, marker);
        painter->setFont(option.font);
        painter->setPen(text);
        const QString name = index.data(Qt::DisplayRole).toString();
        // A column narrower than the text's start would give a negative width: a 10-pixel cell
        // gives 10 - 14 = -4, which becomes 0.
        const int room = qMax(0, cell.width() - AddressListBox::kTextX);
        const QString shown = option.fontMetrics.elidedText(name, Qt::ElideRight, room);
        painter->setClipRect(cell);
        painter->drawText(QPoint(cell.left() + AddressListBox::kTextX, cell.top() + AddressListBox::kTextBaseline),
                          shown);
        painter->restore();
    }

private:
    AddressListBox* m_list;
};

AddressListBox::AddressListBox(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("LB_Addresses"));
    setColumnCount(2);
    setRootIsDecorated(false);
    setIndentation(0);
    setItemsExpandable(false);
    // The view may measure one row and use its height for all, which holds because the delegate
    // gives every row the same height.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells are edited only when the window asks (New, Edit, a double press, the list-name menu).
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::StyledPanel);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFocusPolicy(Qt::StrongFocus);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(true);
    header()->setSortIndicatorShown(false);
    // A view does not own its delegate; the list is passed as the parent and so deletes it.
    setItemDelegate(new AddressListDelegate(this));
}

QColor AddressListBox::rowBackground(int row, bool selected) {
    if (selected) return QColor(0x2E, 0x8A, 0xF7);
    return row % 2 == 0 ? QColor(0xF5, 0xF5, 0xF5) : QColor(0xFF, 0xFF, 0xFF);
}

QColor AddressListBox::textColour(bool selected) {
    return selected ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x00, 0x00, 0x00);
}

// Walking the items by index gives ascending order, whatever order the user selected them in.
QList<int> AddressListBox::selectedRows() const {
    QList<int> rows;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected()) rows.append(i);
    return rows;
}

// A row out of range does nothing and leaves an open editor as it is. The old editor must be
// committed and closed before edit() runs, because m_editor holds just one.
void AddressListBox::editCell(int row, int column) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item) return;
    // One cell is edited at a time: what the open editor holds is kept.
    if (QLineEdit* open = openEditor()) {
        commitData(open);
        closeEditor(open, QAbstractItemDelegate::NoHint);
    }
    const QModelIndex index = indexFromItem(item, column);
    // The edited cell becomes the current one, which leaves the selection as it is.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index);
    edit(index);
    if (QLineEdit* editor = openEditor()) editor->selectAll();
}

QLineEdit* AddressListBox::openEditor() const {
    return m_editor.data();
}

void AddressListBox::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // A closed editor is only deleted later; from now on it is no longer the open one.
    if (editor == m_editor) m_editor = nullptr;
    QTreeWidget::closeEditor(editor, hint);
}

void AddressListBox::commitOpenEditor() {
    if (QLineEdit* editor = openEditor()) commitData(editor);
}

void AddressListBox::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (index.isValid() && cellPressed) {
        const QRect cell = visualRect(index);
        // The hook gets cell coordinates: a press at (170, 47) in a cell whose corner is (160, 40)
        // arrives as (10, 7). When it returns true the base class never sees the press, so the
        // selection stays unchanged.
        if (cellPressed(index.row(), index.column(), at.x() - cell.left(), at.y() - cell.top())) {
            event->accept();
            return;
        }
    }
    QTreeWidget::mousePressEvent(event);
}

// Qt delivers the second press of a double click here and not to mousePressEvent, so cellPressed
// is not called for it.
void AddressListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && doublePressed) doublePressed();
}

void AddressListBox::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() || event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

// Qt asks again as the pointer moves. Answering without the base class accepts files or text over
// any part of the list, not just where an item would take a drop.
void AddressListBox::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls() || event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

// The base class is left out, so the tree inserts nothing itself; what a drop adds is up to the
// hook. The data belongs to the drag, so the hook must not keep the pointer.
void AddressListBox::dropEvent(QDropEvent* event) {
    event->acceptProposedAction();
    if (dropObject) dropObject(event->mimeData());
}

void AddressListBox::paintEvent(QPaintEvent* event) {
    QTreeWidget::paintEvent(event);
    // The stripes go on below the last row, as in the program's other lists.
    const int count = topLevelItemCount();
    int top = 0;
    int first = 0;
    if (count > 0) {
        const QRect last = visualItemRect(topLevelItem(count - 1));
        top = last.bottom() + 1;
        first = count;
    }
    // The stripes carry on the row count: three unscrolled rows end at pixel 59, so filling starts
    // at 60 with row 3, an odd one. An empty list starts at 0 with row 0, and rows reaching past
    // the viewport's bottom leave nothing to fill.
    QPainter painter(viewport());
    for (int row = first, y = top; y < viewport()->height(); ++row, y += kRowHeight)
        painter.fillRect(QRect(0, y, viewport()->width(), kRowHeight), rowBackground(row, false));
}
