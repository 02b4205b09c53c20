#pragma once
// A small transparent area that shows one picture as its backdrop, scaled to its size, and reports
// mouse presses. It never takes the keyboard focus.

#include <QIcon>
#include <QWidget>

class PictureCanvas : public QWidget {
    Q_OBJECT
public:
    explicit PictureCanvas(QWidget* parent = nullptr);

    const QIcon& backdrop() const { return m_backdrop; }
    void setBackdrop(const QIcon& picture);

Q_SIGNALS:
    void mousePressed(QPoint pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QIcon m_backdrop;
};
