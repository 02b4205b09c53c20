#include "crawler/controller/MaskFormat.h"

#include <cmath>

QString FormatMask(double value, const QString& mask, const QLocale& locale) {
    const qsizetype point = mask.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? mask : mask.left(point);
    const QString fraction = point < 0 ? QString() : mask.mid(point + 1);

    // Decimals: every placeholder after the point; those up to the last "0" are always shown.
    int decimals = 0;
    int shownDecimals = 0;
    for (QChar ch : fraction) {
        if (ch == QLatin1Char('#') || ch == QLatin1Char('0')) ++decimals;
        if (ch == QLatin1Char('0')) shownDecimals = decimals;
    }
    QLocale loc(locale);
    QLocale::NumberOptions options = QLocale::DefaultNumberOptions;
    if (!whole.contains(QLatin1Char(','))) options |= QLocale::OmitGroupSeparator;
    loc.setNumberOptions(options);

    if (!std::isfinite(value)) value = 0;
    QString text = loc.toString(value, 'f', decimals);
    // Trailing optional decimals that are zero are not significant.
    if (decimals > shownDecimals) {
        const QChar zero = loc.zeroDigit().isEmpty() ? QLatin1Char('0') : loc.zeroDigit().at(0);
        const QString decimalPoint = loc.decimalPoint();
        int drop = 0;
        while (drop < decimals - shownDecimals && text.endsWith(zero)) {
            text.chop(1);
            ++drop;
        }
        if (shownDecimals == 0 && drop == decimals && text.endsWith(decimalPoint))
            text.chop(decimalPoint.size());
    }
    return text;
}
