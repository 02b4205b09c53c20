#pragma once
// The lists window's saved state worked out apart from the window: where its stored bounds put it on
// the screens there are now, and the list's column-widths text.

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace ListWindowState {

// The stored bounds as the settings hold them.
struct Bounds {
    qint64 left = 0;
    qint64 top = 0;
    qint64 width = 0;
    qint64 height = 0;
};

// The bounds the window takes, or nothing when the stored corner lies on no screen even after being
// raised to the usable left and top of the screen that holds it (the window then keeps the system's
// placement and its design size). The corner is raised onto that screen; a width or height below the
// minimum becomes the minimum, and so does one that does not fit the usable area of the screen holding
// the corner, so the window's edges and resize grip stay in reach. Sizes are of the area under the
// window's toolbar; the toolbar's height counts in the fit.
std::optional<QRect> restore(const Bounds& stored, int minimumWidth, int minimumHeight,
                             int toolbarHeight = 0);

// The column widths a widths text gives for a list totalWidth pixels wide: comma-separated entries,
// each a whole number of pixels or a percentage of totalWidth ("359,89", "80%,20%"). Blank entries,
// entries that are no number, negative ones and entries beyond count are ignored (nothing comes back
// for them); a missing entry is nothing too.
QList<std::optional<int>> parseWidths(const QString& text, int totalWidth, int count);

// The widths text of the given widths in pixels: "359,89".
QString widthsText(const QList<int>& widths);

} // namespace ListWindowState
