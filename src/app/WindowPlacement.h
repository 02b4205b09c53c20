#pragma once
// Where a new main window goes, and where a dialog goes over a main window. Kept apart from the
// windows so that the rules can be checked against any screen layout.

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace WindowPlacement {

// The saved bounds of the main window, as the settings hold them.
struct Bounds {
    qint64 left = 0;
    qint64 top = 0;
    qint64 width = 0;
    qint64 height = 0;
};

// The rectangle a new main window takes, or nothing when the saved origin lies on no screen (the window
// then keeps its layout bounds). saved is updated in place: the origin moved onto a screen, the cascade
// offset, and, when a rectangle comes back, that rectangle.
std::optional<QRect> placeMainWindow(Bounds& saved, bool startingUp, qint64 mainWindowCount, int minimumWidth,
                                     int minimumHeight);

// The top-left corner that centres a window of size over parent, each coordinate cut toward zero.
QPoint centredOver(const QRect& parent, const QSize& window);

// The top-left corner moved so that a window of size lies inside area where it fits, and otherwise starts
// at area's top-left: its title bar always stays reachable on that screen.
QPoint keptInside(const QPoint& topLeft, const QSize& window, const QRect& area);

// The offset of each further main window of a run from the one before.
constexpr int kCascade = 25;

} // namespace WindowPlacement
