#include "ui/main_window/AnchorLayout.h"

#include <QWidget>
#include <QWidgetItem>

AnchorLayout::AnchorLayout(QWidget* parent, QSize designSize) : QLayout(parent), m_designSize(designSize) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

AnchorLayout::~AnchorLayout() {
    for (auto& e : m_entries)
        delete e.item;
}

void AnchorLayout::addWidget(QWidget* w, const QRect& design, Anchors anchors) {
    addChildWidget(w);
    m_entries.append({new QWidgetItem(w), design, anchors});
    invalidate();
}

void AnchorLayout::addItem(QLayoutItem* item) {
    m_entries.append({item, QRect(), Left | Top});
}

QLayoutItem* AnchorLayout::itemAt(int index) const {
    return index >= 0 && index < m_entries.size() ? m_entries[index].item : nullptr;
}

QLayoutItem* AnchorLayout::takeAt(int index) {
    if (index < 0 || index >= m_entries.size()) return nullptr;
    return m_entries.takeAt(index).item;
}

QRect AnchorLayout::place(const QRect& design, Anchors anchors, QSize designSize, QSize area) {
    const int dx = area.width() - designSize.width();
    const int dy = area.height() - designSize.height();
    int x = design.x(), w = design.width(), y = design.y(), h = design.height();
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

void AnchorLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    for (auto& e : m_entries) {
        // Widgets are placed even when hidden, so that showing one later needs no new layout pass.
        if (QWidget* w = e.item->widget())
            w->setGeometry(place(e.design, e.anchors, m_designSize, rect.size()).translated(rect.topLeft()));
        else
            e.item->setGeometry(
                place(e.design, e.anchors, m_designSize, rect.size()).translated(rect.topLeft()));
    }
}
