/*
 * Works out window positions as arithmetic on rectangles, without touching a window.
 * placeMainWindow asks the toolbox about the screens and writes its result into the caller's
 * bounds, so passing the same bounds again continues the cascade; the other functions depend on
 * their arguments alone.
 */
#include "app/WindowPlacement.h"

#include "common/desktop/qvToolboxDesktop.h"

#include <cmath>

namespace WindowPlacement {

std::optional<QRect> placeMainWindow(Bounds& saved, bool startingUp, qint64 mainWindowCount, int minimumWidth,
                                     int minimumHeight) {
    if (!qvToolbox::Screen_ValidCoordinates(saved.left, saved.top)) return std::nullopt;
    if (!startingUp && mainWindowCount > 1) {
        saved.left += kCascade;
        saved.top += kCascade;
    }
    qint64 width = saved.width < minimumWidth ? minimumWidth : saved.width;
    qint64 height = saved.height < minimumHeight ? minimumHeight : saved.height;

    // A saved size too large for the screen falls back to the minimum size, not to the screen's size.
    const QList<qvToolbox::ScreenArea> screens = qvToolbox::Screen_List();
    const qint64 index = qvToolbox::Screen_Which(saved.left, saved.top);
    if (index >= 0 && index < screens.size()) {
        const QRect available = screens.at(int(index)).available;
        // Each dimension falls back separately: with 1000 available and a minimum of 400, a height
        // of 1200 becomes 400 while a fitting width stays.
        if (available.height() < height) height = minimumHeight;
        if (available.width() < width) width = minimumWidth;
    }
    const QRect rect(int(saved.left), int(saved.top), int(width), int(height));
    saved = {saved.left, saved.top, width, height};
    return rect;
}

QPoint keptInside(const QPoint& topLeft, const QSize& window, const QRect& area) {
    if (!area.isValid()) return topLeft;
    // right() is left + width - 1, hence the + 1: in an area 1920 wide from 0, a window 800 wide
    // gets at most 1120. One 2000 wide would get -80; qMax lifts that to 0, as qBound needs its
    // minimum not above its maximum.
    const int maxLeft = qMax(area.left(), area.right() + 1 - window.width());
    const int maxTop = qMax(area.top(), area.bottom() + 1 - window.height());
    return QPoint(qBound(area.left(), topLeft.x(), maxLeft), qBound(area.top(), topLeft.y(), maxTop));
}

QPoint centredOver(const QRect& parent, const QSize& window) {
    const double top = parent.y() + parent.height() / 2.0 - window.height() / 2.0;
    const double left = parent.x() + parent.width() / 2.0 - window.width() / 2.0;
    return QPoint(int(std::trunc(left)), int(std::trunc(top)));
}

} // namespace WindowPlacement
