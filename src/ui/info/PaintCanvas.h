#pragma once
// A transparent area drawn by its owner's paint function; it reports mouse presses and never takes
// the keyboard focus.

#include <QWidget>

#include <functional>

class PaintCanvas : public QWidget {
public:
    explicit PaintCanvas(QWidget* parent = nullptr);

    std::function<void(QPainter& painter, const QSize& size)> paint;
    std::function<void(const QPoint& pos)> pressed;

    // Draws the whole picture stretched into the whole area (proportions not kept); draws nothing
    // for a null picture.
    static void drawStretched(QPainter& painter, const QIcon& picture, const QSize& area);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
