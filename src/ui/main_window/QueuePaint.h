#pragma once
// The colour and marker rules of the queue list, kept apart from the painting so they can be checked
// on their own. Rows are numbered from 0; a row at or beyond the row count is a filler row below the
// queue, never selected and never failed.

#include <QColor>
#include <QString>

namespace QueuePaint {

inline constexpr int kRowHeight = 20;
inline constexpr int kIconX = 0;
inline constexpr int kIconY = 2;
inline constexpr int kTextX = 20;
inline constexpr int kTextBaseline = 14;

// The failure marker the crawl writes at the very start of column 4: "[" + errorWord + " ".
QString failureMarker(const QString& errorWord);
bool isFailedRow(const QString& column4, const QString& errorWord);

QColor rowBackground(int row, int rowCount, bool selected);
QColor cellTextColor(int row, int column, int rowCount, bool selected, bool failed);

} // namespace QueuePaint
