/*
 * Forwards paint and press events to two functions set by the owner, either of which may be left
 * empty.
 */
#include "ui/info/PaintCanvas.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>

PaintCanvas::PaintCanvas(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void PaintCanvas::drawStretched(QPainter& painter, const QIcon& picture, const QSize& area) {
    if (picture.isNull()) return;
    const QList<QSize> sizes = picture.availableSizes();
    // An icon may list no sizes; 128 x 128 is then asked for.
    const QSize own = sizes.isEmpty() ? QSize(128, 128) : sizes.last();
    const QPixmap pixmap = picture.pixmap(own);
    if (pixmap.isNull()) return;
    painter.drawPixmap(QRect(QPoint(0, 0), area), pixmap, QRect(QPoint(0, 0), pixmap.size()));
}

void PaintCanvas::paintEvent(QPaintEvent*) {
    if (!paint) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paint(painter, size());
}

void PaintCanvas::mousePressEvent(QMouseEvent* event) {
    if (pressed) pressed(event->position().toPoint());
    // Accepted even without a handler, so the press does not travel on to the parent widget.
    event->accept();
}
