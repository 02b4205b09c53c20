/*
 * Keeps a list of layout items with their design rectangles and anchors, and works out each real
 * rectangle from the design size and the current area. Every setGeometry starts again from the
 * design values, so repeated resizing adds up no rounding or drift.
 */
#include "ui/main_window/AnchorLayout.h"

#include <QScopedValueRollback>
#include <QWidget>
#include <QWidgetItem>

AnchorLayout::AnchorLayout(QWidget* parent, QSize designSize) : QLayout(parent), m_designSize(designSize) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

AnchorLayout::~AnchorLayout() {
    // The items are owned here; deleting a QWidgetItem leaves its widget alone, which belongs to
    // its parent widget.
    for (auto& e : m_entries)
        delete e.item;
}

void AnchorLayout::addWidget(QWidget* w, const QRect& design, Anchors anchors) {
    addChildWidget(w);
    m_entries.append({new QWidgetItem(w), design, anchors});
    invalidate();
}

void AnchorLayout::addItem(QLayoutItem* item) {
    // An item added this way has no design rectangle, so place() gives it an empty one at the
    // area's corner.
    m_entries.append({item, QRect(), Left | Top});
}

QLayoutItem* AnchorLayout::itemAt(int index) const {
    return index >= 0 && index < m_entries.size() ? m_entries[index].item : nullptr;
}

QLayoutItem* AnchorLayout::takeAt(int index) {
    if (index < 0 || index >= m_entries.size()) return nullptr;
    // The caller owns the item from here on.
    return m_entries.takeAt(index).item;
}

QRect AnchorLayout::place(const QRect& design, Anchors anchors, QSize designSize, QSize area) {
    const int dx = area.width() - designSize.width();
    const int dy = area.height() - designSize.height();
    int x = design.x(), w = design.width(), y = design.y(), h = design.height();
    // With the area 58 wider than the design, Left and Right turn a width of 642 into 700, while
    // Right alone moves x from 480 to 538.
    if (anchors.testFlag(Right)) {
        if (anchors.testFlag(Left))
            w += dx;
        else
            x += dx;
    }
    if (anchors.testFlag(Bottom)) {
        if (anchors.testFlag(Top))
            h += dy;
        else
            y += dy;
    }
    return QRect(x, y, qMax(0, w), qMax(0, h));
}

void AnchorLayout::invalidate() {
    // Pinning a widget while placing it tells the layout that the widget's hints changed; placing reads
    // none, so that calls for no new pass.
    if (m_placing) return;
    QLayout::invalidate();
}

void AnchorLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QScopedValueRollback placing(m_placing, true);
    for (auto& e : m_entries) {
        // Widgets are placed even when hidden, so that showing one later needs no new layout pass.
        if (QWidget* w = e.item->widget()) {
            const QRect r = place(e.design, e.anchors, m_designSize, rect.size()).translated(rect.topLeft());
            if (e.anchors.testFlag(Pinned)) w->setFixedSize(r.size());
            w->setGeometry(r);
        } else
            e.item->setGeometry(
                place(e.design, e.anchors, m_designSize, rect.size()).translated(rect.topLeft()));
    }
}
