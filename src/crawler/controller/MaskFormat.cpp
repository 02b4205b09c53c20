#include "crawler/controller/MaskFormat.h"

#include <QList>

#include <cmath>
#include <memory>

namespace {
// What a mask asks for. The crawl formats a handful of masks many times a second, so each is read once.
struct MaskShape {
    QString mask;
    int decimals = 0;      // placeholders after the point
    int shownDecimals = 0; // those up to the last "0", always shown
    bool grouped = false;  // "," in the whole part
};

const MaskShape& shapeOf(const QString& mask) {
    thread_local QList<MaskShape> shapes;
    for (const MaskShape& shape : shapes)
        if (shape.mask == mask) return shape;
    MaskShape shape;
    shape.mask = mask;
    const qsizetype point = mask.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? mask : mask.left(point);
    const QString fraction = point < 0 ? QString() : mask.mid(point + 1);
    for (QChar ch : fraction) {
        if (ch == QLatin1Char('#') || ch == QLatin1Char('0')) ++shape.decimals;
        if (ch == QLatin1Char('0')) shape.shownDecimals = shape.decimals;
    }
    shape.grouped = whole.contains(QLatin1Char(','));
    // Masks come from the code, never from outside: the list stays as short as the set of masks.
    if (shapes.size() >= 16) shapes.clear();
    shapes.append(shape);
    return shapes.constLast();
}

// The locale with its separators switched as a mask needs, kept between calls: configuring a copy of a
// locale costs more than formatting the number.
const QLocale& configured(const QLocale& locale, bool grouped) {
    struct Kept {
        QLocale source;
        QLocale grouped;
        QLocale ungrouped;
    };
    thread_local std::unique_ptr<Kept> kept;
    if (!kept || !(kept->source == locale)) {
        kept = std::make_unique<Kept>(Kept{locale, locale, locale});
        kept->grouped.setNumberOptions(QLocale::DefaultNumberOptions);
        kept->ungrouped.setNumberOptions(QLocale::DefaultNumberOptions | QLocale::OmitGroupSeparator);
    }
    return grouped ? kept->grouped : kept->ungrouped;
}
} // namespace

QString FormatMask(double value, const QString& mask, const QLocale& locale) {
    const MaskShape& shape = shapeOf(mask);
    const QLocale& loc = configured(locale, shape.grouped);

    if (!std::isfinite(value)) value = 0;
    QString text = loc.toString(value, 'f', shape.decimals);
    // Trailing optional decimals that are zero are not significant.
    if (shape.decimals > shape.shownDecimals) {
        const QString zeroDigit = loc.zeroDigit();
        const QChar zero = zeroDigit.isEmpty() ? QLatin1Char('0') : zeroDigit.at(0);
        const QString decimalPoint = loc.decimalPoint();
        int drop = 0;
        while (drop < shape.decimals - shape.shownDecimals && text.endsWith(zero)) {
            text.chop(1);
            ++drop;
        }
        if (shape.shownDecimals == 0 && drop == shape.decimals && text.endsWith(decimalPoint))
            text.chop(decimalPoint.size());
    }
    return text;
}
