#include "ui/main_window/PictureCanvas.h"

#include <QMouseEvent>
#include <QPainter>

PictureCanvas::PictureCanvas(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void PictureCanvas::setBackdrop(const QIcon& picture) {
    // A crawl shows the same few pictures once per file: the one already shown needs no repaint. Equal
    // keys mean the same picture data (or two empty pictures).
    if (picture.cacheKey() == m_backdrop.cacheKey()) return;
    m_backdrop = picture;
    update();
}

void PictureCanvas::paintEvent(QPaintEvent*) {
    if (m_backdrop.isNull()) return;
    QPainter p(this);
    m_backdrop.paint(&p, rect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

void PictureCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        Q_EMIT mousePressed(event->position().toPoint());
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}
