#pragma once
// The rules of the preferences window that need no widget: how stored settings map onto control
// positions and back, the built-in user agents, file-type categories, skip conditions, the list
// palette and the text clean-up of stored texts.

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

namespace PrefsRules {

// ---- Value mappings --------------------------------------------------------------------------------

// Bandwidth slider position (0, 10, ... 100) <-> dispatch period in milliseconds.
std::optional<qint64> bandwidthForPosition(int position);
std::optional<int> positionForBandwidth(qint64 milliseconds);
// The slider comes to rest on the nearest multiple of 10, halves upward.
int snapBandwidth(int value);

// Time-out pop-up row <-> seconds.
std::optional<qint64> timeOutForRow(int row);
std::optional<int> rowForTimeOut(qint64 seconds);

// The pop-up row of a stored code, or -1 (no row) when the code names none of rowCount rows.
int rowForCode(qint64 code, int rowCount);

// A number from text: a leading decimal number (blanks before it allowed), its fraction cut off
// toward zero; 0 when the text does not begin with a number.
qint64 numberOf(const QString& text);

// The built-in user agents, 20 rows; rows 4, 9 and 15 are empty.
const QStringList& userAgentList();

// ---- File-type map -----------------------------------------------------------------------------------

// The text of a MIME type before its first "/" (all of it without one).
QString majorType(const QString& mime);
// Whether the major type is one of the five with a category of their own (letter case ignored).
bool isNamedMajorType(const QString& major);
// The caption of the category of a major type; every other type, the empty one too, is Miscellaneous.
QString categoryCaption(const QString& major);
// Whether a map row of major type rowMajor belongs under a category row made for categoryMajor. The
// Miscellaneous row gathers every major type that has no category of its own.
bool belongsToCategory(const QString& rowMajor, const QString& categoryMajor);

// Tags of the Select menu and the major type each category entry stands for.
enum SelectTag { SelectAll = 0, SelectNone = 1, SelectPictures, SelectMovies, SelectSounds, SelectHtml,
                 SelectDocuments };
QString majorTypeOfTag(int tag);
// The download flag a map row gets from a Select choice; commandKey keeps the flags of other types.
QString flagAfterChoice(int tag, const QString& rowMajor, const QString& currentFlag, bool commandKey);

// ---- Skip rules ----------------------------------------------------------------------------------------

// The six condition texts in code order.
QStringList conditionTexts();
// The condition text of a stored code text ("0".."5"), or nothing for any other text.
std::optional<QString> conditionText(const QString& code);

// ---- List palette --------------------------------------------------------------------------------------

QColor rowBackground(bool selected, int row);
QColor rowText(bool selected);
struct AddressStyle {
    QColor colour;
    bool underline;
};
// A skip address: "http://" (any case) blue and underlined, anything else orange.
AddressStyle skipAddressStyle(const QString& address);

// ---- Stored texts --------------------------------------------------------------------------------------

// The text without TAB, CR and LF: the settings file has no escapes for them, and a line break in the
// user agent would reach the request headers.
QString withoutControlBreaks(const QString& text);

} // namespace PrefsRules
