/*
 * Turns the text of an HTTP date into a local QDateTime by cutting it at blanks and its time at
 * colons. LeadingNumber and monthNumber read the pieces and give 0 for what they cannot read, and
 * StringToDate carries whatever they yield into a valid date.
 */
#include "common/DateTools.h"

#include "common/StringUtils.h"

#include <array>

namespace DateTools {
namespace {

// Keeps the arithmetic below far from overflow; no real date comes near it.
constexpr qint64 kComponentLimit = 1000000000;

qint64 clamped(qint64 v) {
    return qBound(-kComponentLimit, v, kComponentLimit);
}

// A month's abbreviation gives its place, so "nov" gives 11; other text is read as a number, so
// "Foo" gives 0.
qint64 monthNumber(const QString& field) {
    static const std::array<const char*, 12> names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (field.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) return i + 1;
    return LeadingNumber(field);
}

} // namespace

qint64 LeadingNumber(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    // isDigit also accepts digits of other scripts, for which subtracting '0' would give a wrong
    // value, hence the ASCII test.
    for (; i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128; ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        if (value > kComponentLimit) value = kComponentLimit;
    }
    return negative ? -value : value;
}

QDateTime StringToDate(const QString& input) {
    QString text = input;
    // A comma at index 3 follows a weekday, as in "Sun, ", whose five characters are dropped.
    if (text.indexOf(QLatin1Char(',')) == 3) text = text.mid(5);

    const QString blank = QStringLiteral(" ");
    const qint64 day = clamped(LeadingNumber(StringUtils::NthField(text, blank, 1)));
    const qint64 month = clamped(monthNumber(StringUtils::NthField(text, blank, 2)));
    qint64 year = clamped(LeadingNumber(StringUtils::NthField(text, blank, 3)));
    const QString time = StringUtils::NthField(text, blank, 4);
    const QString colon = QStringLiteral(":");
    const qint64 hour = clamped(LeadingNumber(StringUtils::NthField(time, colon, 1)));
    const qint64 minute = clamped(LeadingNumber(StringUtils::NthField(time, colon, 2)));
    const qint64 second = clamped(LeadingNumber(StringUtils::NthField(time, colon, 3)));

    // Months outside 1..12 carry into the year; the calendar has no year 0.
    qint64 monthIndex = month - 1;
    // Month 14 has index 13 and becomes February of the next year; month 0 has index -1 and
    // becomes December of the year before.
    year += monthIndex >= 0 ? monthIndex / 12 : -((11 - monthIndex) / 12);
    monthIndex = ((monthIndex % 12) + 12) % 12;
    year = qBound<qint64>(1, year, qint64(9999));

    const QDate date = QDate(int(year), int(monthIndex) + 1, 1).addDays(day - 1);
    QDateTime result(date, QTime(0, 0), Qt::LocalTime);
    result = result.addSecs(hour * 3600 + minute * 60 + second);
    if (!result.isValid()) result = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::LocalTime);
    return result;
}

} // namespace DateTools
