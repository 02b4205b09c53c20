#pragma once
// The text rules of e-mail harvesting: clearing separators and mail and markup leftovers, picking the
// word around an "@", and deciding whether a word is an acceptable address. Pure functions; searches and
// replacements ignore letter case.

#include <QString>

namespace MailParsingLib_v1_Lite {

// Quotes, mail-header words, escapes, markup leftovers, punctuation and control characters become
// blanks, in a fixed order; the result is trimmed.
QString ZapBadChars(const QString& text);

// The first word around an "@" (after ZapBadChars) that holds a full stop; when none does, the last word
// around an "@"; "" when the text holds no "@".
QString ExtractMailFromText(const QString& text);

// Whether address is acceptable: one "@", not first or last, a domain with a full stop that does not
// follow the "@" directly, no full stop at the end, a last label of two or more characters, no forbidden
// character in the local part, the domain or the last label, and no white space or control character
// anywhere (an address is one line of the harvest file).
bool ValidMailAddress(const QString& address);

} // namespace MailParsingLib_v1_Lite
