#include "ui/lists/ListWindowState.h"

#include "common/desktop/qvToolboxDesktop.h"

#include <QStringList>

#include <cmath>

namespace ListWindowState {

std::optional<QRect> restore(const Bounds& stored, int minimumWidth, int minimumHeight, int toolbarHeight) {
    qint64 left = stored.left;
    qint64 top = stored.top;
    if (!qvToolbox::Screen_ValidCoordinates(left, top)) return std::nullopt;
    qint64 width = stored.width < minimumWidth ? minimumWidth : stored.width;
    qint64 height = stored.height < minimumHeight ? minimumHeight : stored.height;
    const QList<qvToolbox::ScreenArea> screens = qvToolbox::Screen_List();
    const qint64 index = qvToolbox::Screen_Which(left, top);
    if (index >= 0 && index < screens.size()) {
        const QRect usable = screens.at(index).available;
        // Measured against the size the window is about to take, not its design size.
        if (usable.height() < height + toolbarHeight) height = minimumHeight;
        if (usable.width() < width) width = minimumWidth;
    }
    // The corner now lies on a screen and the size fits its usable area (or is the minimum).
    return QRect(int(left), int(top), int(width), int(height));
}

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
