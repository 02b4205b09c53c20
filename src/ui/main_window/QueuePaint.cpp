/*
 * Computes row and text colours and recognises failed rows by plain functions that hold no state.
 */
#include "ui/main_window/QueuePaint.h"

namespace QueuePaint {

QString failureMarker(const QString& errorWord) {
    return QLatin1Char('[') + errorWord + QLatin1Char(' ');
}

// The marker ends in a space, so with the word "Error" the text "[Error 5" matches but "[Errors"
// does not.
bool isFailedRow(const QString& column4, const QString& errorWord) {
    return column4.startsWith(failureMarker(errorWord));
}

QColor rowBackground(int row, int rowCount, bool selected) {
    if (selected && row >= 0 && row < rowCount) return QColor(0x2E, 0x8A, 0xF7);
    return row % 2 == 0 ? QColor(0xF5, 0xF5, 0xF5) : QColor(0xFF, 0xFF, 0xFF);
}

QColor cellTextColor(int row, int column, int rowCount, bool selected, bool failed) {
    const bool inQueue = row >= 0 && row < rowCount;
    // Tested before the selection, so a failed cell keeps its error colour even in a selected row.
    if (inQueue && failed && (column == 3 || column == 4)) return QColor(0xC8, 0x34, 0x00);
    return selected && inQueue ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x00, 0x00, 0x00);
}

} // namespace QueuePaint
