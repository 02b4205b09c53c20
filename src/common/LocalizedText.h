#pragma once
// The lookup behind every text module: a key ("Module.kName") and its English default go in, the text of
// the key in the wanted language comes out. Translations are tables of key -> text, one per language,
// read from <language>.json files (flat JSON objects) in the translation folder, the resources'
// :/translations unless changed, or installed in memory. A table need not cover every key; a missing key
// falls back to the English default.
//
// Language names are locale names such as "fr", "de", "pt_BR" or "zh_CN"; the empty name stands for the
// user's current language, chosen once from the system's interface languages among those translated.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>

namespace LocalizedText {

struct Entry {
    QString key;     // "Module.kName"
    QString english; // the default
};

// Every constant of the text modules, in the order of their modules.
const QList<Entry>& catalog();

// The text of key in language (empty = current language), or englishDefault when that language has no
// text for it. Every call is a fresh lookup: callers that compare a stored text with a constant get
// the same answer as when the text was written.
QString lookup(const QString& key, const QString& englishDefault, const QString& language = {});

// The language an empty name stands for: the override when one is set, otherwise the first of the
// system's interface languages that has a translation, or "" (English) when English comes first or
// nothing matches.
QString currentLanguage();
// Overrides the system's choice (an empty or English name selects the English defaults).
void setCurrentLanguage(const QString& language);
// Follows the system's interface languages again.
void resetCurrentLanguage();

// Installs (or replaces) the table of one language in memory; it takes precedence over the resources.
void installTranslation(const QString& language, const QHash<QString, QString>& texts);
// Forgets an installed table; the language falls back to its resource, if any.
void removeTranslation(const QString& language);
// The languages with a table, installed or in the translation folder.
QStringList availableLanguages();
// The folder the language tables are read from, ":/translations" unless changed; changing it forgets
// the tables read so far.
void setTranslationFolder(const QString& folder);

// Fills the numbered placeholders "%1".."%9" of text in one left-to-right pass: the first occurrence of
// "%n" gets values[n-1] as plain text, later occurrences stay as written, and a value is never scanned
// for placeholders itself (a value containing "%2" stays "%2"). Placeholders without a value stay.
QString fillPlaceholders(const QString& text, const QStringList& values);
inline QString fillPlaceholders(const QString& text, std::initializer_list<QString> values) {
    return fillPlaceholders(text, QStringList(values));
}

// Replaces the first occurrence of token (for the bare "%" of the end-of-crawl message); text without
// the token comes back unchanged.
QString replaceFirst(const QString& text, const QString& token, const QString& value);

// A count with its digits grouped by thousands ("1,234,567"), as the queue and review texts show it.
QString groupedNumber(qint64 value);

} // namespace LocalizedText
