#pragma once
// Text helpers shared by the crawl and the windows. Searches ignore letter case; fields are numbered from
// 1 and a field beyond the last is the empty text.

#include <QString>

namespace StringUtils {

// Removes from both ends of text every character that occurs in set (letters in either case). Counts
// characters; an empty set removes nothing; a text made only of set characters gives "".
QString Trim(const QString& text, const QString& set);

// Field n (from 1) of text split at separator, compared without regard to case. Text without the
// separator is its own field 1; a field past the last (or n < 1, or an empty separator with n > 1) is "".
QString NthField(const QString& text, const QString& separator, qsizetype n);
// Number of fields of text split at separator: 0 for an empty text, 1 for text without the separator.
qsizetype CountFields(const QString& text, const QString& separator);

} // namespace StringUtils
