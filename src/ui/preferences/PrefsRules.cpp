/*
 * Translates between stored settings and what the preferences window shows, with no state beyond
 * constant tables. The slider and time-out functions read a table forward by index and backward by
 * search, so each pair undoes itself for values in the table, and a value without a match comes
 * back as an empty optional. The file-type functions share one list of named major types, which
 * decides what counts as Miscellaneous.
 */
#include "ui/preferences/PrefsRules.h"

#include "common/Texts.h"

#include <array>
#include <cmath>
#include <limits>

namespace PrefsRules {

namespace {
// Entry i belongs to slider position i * 10, so positions 0 to 100 need exactly 11 entries, and
// the values must differ, or the search back would stop at the first of two equal ones.
constexpr std::array<qint64, 11> kBandwidth = {60000, 30000, 20000, 15000, 10000, 5000,
                                               2500,  1500,  1000,  500,   250};
constexpr std::array<qint64, 7> kTimeOut = {10, 15, 20, 25, 30, 45, 60};
} // namespace

std::optional<qint64> bandwidthForPosition(int position) {
    // Position 30 reads entry 3, which is 15000; 35 is refused rather than rounded, so a raw
    // slider value goes through snapBandwidth first.
    if (position < 0 || position > 100 || position % 10 != 0) return std::nullopt;
    return kBandwidth[size_t(position / 10)];
}

std::optional<int> positionForBandwidth(qint64 milliseconds) {
    for (size_t i = 0; i < kBandwidth.size(); ++i)
        if (kBandwidth[i] == milliseconds) return int(i) * 10;
    return std::nullopt;
}

int snapBandwidth(int value) {
    // lround takes halves away from zero: 44 gives 4.4 and so 40, 45 gives 4.5 and so 50.
    return int(std::lround(double(value) / 10.0)) * 10;
}

std::optional<qint64> timeOutForRow(int row) {
    if (row < 0 || row >= int(kTimeOut.size())) return std::nullopt;
    return kTimeOut[size_t(row)];
}

std::optional<int> rowForTimeOut(qint64 seconds) {
    for (size_t i = 0; i < kTimeOut.size(); ++i)
        if (kTimeOut[i] == seconds) return int(i);
    return std::nullopt;
}

int rowForCode(qint64 code, int rowCount) {
    // Compared as 64 bits before the cast, so a code too large for int cannot wrap round to a
    // valid row.
    return code >= 0 && code < rowCount ? int(code) : -1;
}

qint64 numberOf(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text.at(i) == u' ' || text.at(i) == u'\t')) ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    // Only the whole part counts: the fraction is cut off toward zero.
    qint64 value = 0;
    bool digits = false;
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    // isDigit accepts digits of other scripts too, which subtracting '0' would turn into wrong
    // numbers; hence the limit to ASCII.
    for (; i < n && text.at(i).isDigit() && text.at(i).unicode() < 128; ++i) {
        digits = true;
        const int d = text.at(i).unicode() - '0';
        // Overflow is tested before multiplying, and the value then sticks at kMax however many
        // digits follow; its negative still fits in a qint64.
        value = value > (kMax - d) / 10 ? kMax : value * 10 + d;
    }
    // A lone sign or a blank text has no digits and gives 0; "-12.9" stops at the point and gives
    // -12.
    if (!digits) return 0;
    return negative ? -value : value;
}

const QStringList& userAgentList() {
    // Built on the first call and returned by reference. The empty strings count as rows, so Wget
    // sits at row 10, and taking one out would shift the rows after it.
    static const QStringList rows = {
        QStringLiteral("Mozilla/3.0 (Macintosh; I; PPC)"),
        QStringLiteral("Mozilla/4.5 (Macintosh; I; PPC)"),
        QStringLiteral("iCab/2.5.3 (Macintosh; I; PPC)"),
        QStringLiteral("Lynx/2.8 (Macintosh; I; PPC)"),
        QString(),
        QStringLiteral("Mozilla/4.0 (compatible; MSIE 5.5; Windows 95)"),
        QStringLiteral("Mozilla/4.0 (compatible; MSIE 5.5; Windows 98)"),
        QStringLiteral("Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)"),
        QStringLiteral("Opera/5.12 (Windows 98; U)"),
        QString(),
        QStringLiteral("Wget/1.7"),
        QStringLiteral("eCatch/3.0"),
        QStringLiteral("Gulliver/1.3"),
        QStringLiteral("Mozilla/3.0"),
        QStringLiteral("Mozilla/4.0"),
        QString(),
        QStringLiteral("Mozilla/4.0 (compatible; MSIE 5.0; Linux) Opera 5.0 [en]"),
        QStringLiteral("Mozilla/4.72 [en] (X11; U; Linux 2.2.18 i686)"),
        QStringLiteral("Mozilla (X11; I; Linux 2.0.32 i586)"),
        QStringLiteral("Opera/5.0 (Linux 2.2.15-4mdk i586; U) [en]"),
    };
    return rows;
}

QString majorType(const QString& mime) {
    const qsizetype slash = mime.indexOf(u'/');
    return slash < 0 ? mime : mime.left(slash);
}

namespace {
const QStringList& namedMajorTypes() {
    static const QStringList types = {QStringLiteral("video"), QStringLiteral("application"),
                                      QStringLiteral("image"), QStringLiteral("text"),
                                      QStringLiteral("audio")};
    return types;
}
} // namespace

bool isNamedMajorType(const QString& major) {
    return namedMajorTypes().contains(major, Qt::CaseInsensitive);
}

QString categoryCaption(const QString& major) {
    const QString m = major.toLower();
    if (m == QLatin1String("video")) return Multilingua::kFileType_Video();
    if (m == QLatin1String("application")) return Multilingua::kFileType_Application();
    if (m == QLatin1String("image")) return Multilingua::kFileType_Image();
    if (m == QLatin1String("text")) return Multilingua::kFileType_Text();
    if (m == QLatin1String("audio")) return Multilingua::kFileType_Audio();
    return Multilingua::kFileType_Misc();
}

bool belongsToCategory(const QString& rowMajor, const QString& categoryMajor) {
    // For a category made from "font", a "model" row belongs too, since neither type is named,
    // while an "image" row does not.
    if (isNamedMajorType(categoryMajor)) return rowMajor.compare(categoryMajor, Qt::CaseInsensitive) == 0;
    return !isNamedMajorType(rowMajor);
}

QString majorTypeOfTag(int tag) {
    switch (tag) {
    case SelectPictures:
        return QStringLiteral("image");
    case SelectMovies:
        return QStringLiteral("video");
    case SelectSounds:
        return QStringLiteral("audio");
    case SelectHtml:
        return QStringLiteral("text");
    case SelectDocuments:
        return QStringLiteral("application");
    default:
        return {};
    }
}

QString flagAfterChoice(int tag, const QString& rowMajor, const QString& currentFlag, bool commandKey) {
    if (tag == SelectAll) return QStringLiteral("1");
    if (tag == SelectNone) return QStringLiteral("0");
    const QString chosen = majorTypeOfTag(tag);
    if (chosen.isEmpty()) return currentFlag;
    if (rowMajor.compare(chosen, Qt::CaseInsensitive) == 0) return QStringLiteral("1");
    // With SelectMovies, an "image" row drops to "0", or keeps its flag under the command key; a
    // "video" row has already got "1".
    return commandKey ? currentFlag : QStringLiteral("0");
}

QStringList conditionTexts() {
    return {kisnotequalto::kstartswith(),     kisnotequalto::kendswith(),  kisnotequalto::kcontains(),
            kisnotequalto::kdoesnotcontain(), kisnotequalto::kisequalto(), kisnotequalto::kisnotequalto()};
}

std::optional<QString> conditionText(const QString& code) {
    static const QStringList codes = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                      QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")};
    // The match is on the whole text, so "01" finds nothing. The index found is also the index
    // into conditionTexts, so the two lists must keep the same order.
    const qsizetype i = codes.indexOf(code);
    if (i < 0) return std::nullopt;
    return conditionTexts().at(i);
}

QColor rowBackground(bool selected, int row) {
    // A QColor built from a QRgb ignores the alpha byte, so these six-digit values come out
    // opaque.
    if (selected) return QColor(QRgb(0x2E8AF7));
    return row % 2 == 0 ? QColor(QRgb(0xF5F5F5)) : QColor(QRgb(0xFFFFFF));
}

QColor rowText(bool selected) {
    return selected ? QColor(QRgb(0xFFFFFF)) : QColor(QRgb(0x000000));
}

AddressStyle skipAddressStyle(const QString& address) {
    if (address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) return {QColor(QRgb(0x003DB8)), true};
    return {QColor(QRgb(0xC83400)), false};
}

QString withoutControlBreaks(const QString& text) {
    QString out = text;
    out.remove(u'\t');
    out.remove(u'\r');
    out.remove(u'\n');
    return out;
}

} // namespace PrefsRules
