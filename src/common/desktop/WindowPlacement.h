#pragma once
// Where a window goes on the screens there are now: a window restored at its saved bounds, each further
// main window of a run, and a dialog over the window it belongs to. Kept apart from the windows so that
// the rules can be checked against any screen layout.

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace WindowPlacement {

// A window's saved bounds, as the settings hold them.
struct Bounds {
    qint64 left = 0;
    qint64 top = 0;
    qint64 width = 0;
    qint64 height = 0;
};

// The bounds a window restored at saved takes, or nothing when the saved corner lies on no screen even
// after being raised to the usable left and top of the screen that holds it (the window then keeps the
// system's placement and its design size). The corner is raised onto that screen; a width or height
// below the minimum becomes the minimum, and so does one that does not fit the usable area of the screen
// holding the corner (a saved size too large falls back to the minimum, not to the screen's size), so
// the window's edges and resize grip stay in reach. reservedHeight is a part of the window above the
// saved height (a toolbar) that counts in the fit.
std::optional<QRect> restore(const Bounds& saved, int minimumWidth, int minimumHeight,
                             int reservedHeight = 0);

// The rectangle a new main window takes, or nothing when the saved origin lies on no screen (the window
// then keeps its layout bounds): restore's rule, after the origin has moved onto a screen by the cascade
// offset for each main window of a run but the first. saved is updated in place: the origin moved onto
// a screen, the cascade offset, and, when a rectangle comes back, that rectangle.
std::optional<QRect> placeMainWindow(Bounds& saved, bool startingUp, qint64 mainWindowCount, int minimumWidth,
                                     int minimumHeight);

// The top-left corner that centres a window of size over parent, each coordinate cut toward zero.
QPoint centredOver(const QRect& parent, const QSize& window);

// The top-left corner moved so that a window of size lies inside area where it fits, and otherwise starts
// at area's top-left: its title bar always stays reachable on that screen.
QPoint keptInside(const QPoint& topLeft, const QSize& window, const QRect& area);

// Moves dialog centred over parent, kept inside the usable area of parent's screen: over a window near a
// screen edge the centred place can lie off screen, and the title bar must stay where the user can grab
// it. Without a parent the dialog stays where it is.
void placeOver(QWidget* dialog, const QWidget* parent);

// The offset of each further main window of a run from the one before.
constexpr int kCascade = 25;

} // namespace WindowPlacement
