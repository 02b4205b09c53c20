#pragma once
// Numbers as the crawl shows them, written with a mask: "#" a digit shown only when significant, "0" a
// digit always shown, "," the thousands separator and "." the decimal separator of the user's locale.
// The value is rounded to the decimals of the mask. A value with no significant whole digit still shows
// one "0" before the decimals ("0.5", "0"), so no count or size is ever shown as an empty text.

#include <QLocale>
#include <QString>

QString FormatMask(double value, const QString& mask, const QLocale& locale = QLocale());
