#pragma once
// The lists window's saved state worked out apart from the window: the list's column-widths text (where
// its stored bounds put it is WindowPlacement::restore's rule).

#include <QList>
#include <QString>

#include <optional>

namespace ListWindowState {

// The column widths a widths text gives for a list totalWidth pixels wide: comma-separated entries,
// each a whole number of pixels or a percentage of totalWidth ("359,89", "80%,20%"). Blank entries,
// entries that are no number, negative ones and entries beyond count are ignored (nothing comes back
// for them); a missing entry is nothing too.
QList<std::optional<int>> parseWidths(const QString& text, int totalWidth, int count);

// The widths text of the given widths in pixels: "359,89".
QString widthsText(const QList<int>& widths);

} // namespace ListWindowState
