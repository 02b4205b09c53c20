/*
 * Works out window positions and sizes from saved bounds, the current screens or a parent window.
 * restore and placeMainWindow first have the corner raised onto a screen, then let fittedSize
 * choose the size for that corner, so the order matters. Dialogs take another path: placeOver
 * centres them and then pulls them inside the parent's screen. No state is kept here;
 * placeMainWindow carries its result forward through the caller's saved bounds.
 */
#include "common/desktop/WindowPlacement.h"

#include "common/desktop/qvToolboxDesktop.h"

#include <QScreen>
#include <QWidget>

#include <cmath>

namespace WindowPlacement {

namespace {

// The size a window at corner takes: at least the minimum, and the minimum where it does not fit the
// usable area of the screen holding the corner.
QSize fittedSize(qint64 left, qint64 top, qint64 width, qint64 height, int minimumWidth, int minimumHeight,
                 int reservedHeight) {
    if (width < minimumWidth) width = minimumWidth;
    if (height < minimumHeight) height = minimumHeight;
    const QList<qvToolbox::ScreenArea> screens = qvToolbox::Screen_List();
    const qint64 index = qvToolbox::Screen_Which(left, top);
    // Screen_Which answers 0 even when no screen holds the corner, so an empty screen list must be
    // caught here; the size is then only raised to the minimum.
    if (index >= 0 && index < screens.size()) {
        const QRect usable = screens.at(int(index)).available;
        // Measured against the size the window is about to take, not its design size.
        if (usable.height() < height + reservedHeight) height = minimumHeight;
        // With 1920 usable pixels and a minimum of 800, a saved width of 2500 becomes 800.
        if (usable.width() < width) width = minimumWidth;
    }
    return QSize(int(width), int(height));
}

} // namespace

std::optional<QRect> restore(const Bounds& saved, int minimumWidth, int minimumHeight, int reservedHeight) {
    qint64 left = saved.left;
    qint64 top = saved.top;
    if (!qvToolbox::Screen_ValidCoordinates(left, top)) return std::nullopt;
    const QSize size =
        fittedSize(left, top, saved.width, saved.height, minimumWidth, minimumHeight, reservedHeight);
    return QRect(QPoint(int(left), int(top)), size);
}

std::optional<QRect> placeMainWindow(Bounds& saved, bool startingUp, qint64 mainWindowCount, int minimumWidth,
                                     int minimumHeight) {
    if (!qvToolbox::Screen_ValidCoordinates(saved.left, saved.top)) return std::nullopt;
    if (!startingUp && mainWindowCount > 1) {
        saved.left += kCascade;
        saved.top += kCascade;
    }
    const QSize size =
        fittedSize(saved.left, saved.top, saved.width, saved.height, minimumWidth, minimumHeight, 0);
    // Passing the same bounds in again continues the cascade: a left of 100 becomes 125, then 150.
    saved = {saved.left, saved.top, size.width(), size.height()};
    return QRect(QPoint(int(saved.left), int(saved.top)), size);
}

QPoint keptInside(const QPoint& topLeft, const QSize& window, const QRect& area) {
    if (!area.isValid()) return topLeft;
    // QRect's right() is left + width - 1, hence the + 1. For an area 1920 wide from 0 and a
    // window of 800, the limit is 1120. qMax keeps the limit from falling below area.left(), as
    // qBound needs.
    const int maxLeft = qMax(area.left(), area.right() + 1 - window.width());
    const int maxTop = qMax(area.top(), area.bottom() + 1 - window.height());
    return QPoint(qBound(area.left(), topLeft.x(), maxLeft), qBound(area.top(), topLeft.y(), maxTop));
}

QPoint centredOver(const QRect& parent, const QSize& window) {
    // Dividing by 2.0 keeps the halves until the cut: -49.5 becomes -49.
    const double top = parent.y() + parent.height() / 2.0 - window.height() / 2.0;
    const double left = parent.x() + parent.width() / 2.0 - window.width() / 2.0;
    return QPoint(int(std::trunc(left)), int(std::trunc(top)));
}

void placeOver(QWidget* dialog, const QWidget* parent) {
    if (!dialog || !parent) return;
    const QRect outer(parent->x(), parent->y(), parent->width(), parent->height());
    QPoint at = centredOver(outer, dialog->size());
    if (const QScreen* screen = parent->screen())
        at = keptInside(at, dialog->size(), screen->availableGeometry());
    dialog->move(at);
}

} // namespace WindowPlacement
