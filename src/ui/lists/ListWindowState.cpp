/*
 * Turns a saved widths text into pixel widths and back; neither direction needs a window, so the
 * caller hands in the list's width.
 */
#include "ui/lists/ListWindowState.h"

#include <QStringList>

#include <cmath>

namespace ListWindowState {

QList<std::optional<int>> parseWidths(const QString& text, int totalWidth, int count) {
    QList<std::optional<int>> out(count);
    const QStringList parts = text.split(u',');
    for (int i = 0; i < count && i < parts.size(); ++i) {
        QString part = parts.at(i).trimmed();
        const bool percent = part.endsWith(u'%');
        if (percent) part.chop(1);
        bool ok = false;
        const double value = part.trimmed().toDouble(&ok);
        if (!ok || value < 0 || !std::isfinite(value)) continue;
        // "80%" of a 448 pixel list is 358.4, cut to 358. The cap comes before the cast, as a huge
        // double would not fit an int.
        const double pixels = percent ? totalWidth * value / 100.0 : value;
        out[i] = int(qMin(pixels, 32000.0));
    }
    return out;
}

QString widthsText(const QList<int>& widths) {
    QStringList parts;
    for (int w : widths)
        parts.append(QString::number(w));
    return parts.join(u',');
}

} // namespace ListWindowState
