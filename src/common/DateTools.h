#pragma once
// Reading the dates of HTTP headers.

#include <QDateTime>
#include <QString>

namespace DateTools {

// Reads an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT", also without the weekday) into a local date and
// time. The zone is not read: the time is taken as local time, as saved files' dates are set from this
// same reading, so a page and the file saved from it compare equal. Text of another form gives zero
// components, and out-of-range components carry over (day 0 is the last day of the month before, a
// year below 1 becomes 1): the result is always a valid date.
QDateTime StringToDate(const QString& text);

// The leading decimal number of text (an optional sign, then digits); 0 when text does not start with
// one.
qint64 LeadingNumber(const QString& text);

} // namespace DateTools
