// The value mappings and rules of the preferences window, table by table.
#include "ui/preferences/PrefsRules.h"

#include <gtest/gtest.h>

#include <limits>

using namespace PrefsRules;

// Calls free functions with literal inputs and compares the answers, so it opens no window and
// reads no settings. Conversions between a stored value and a slider position or pop-up row are
// checked in both directions over the whole table. An input outside a table must give an empty
// result, or -1 from rowForCode, and not the nearest entry. The remaining checks pin text, flag
// and colour rules, and no test depends on another having run.
TEST(PrefsRules, BandwidthScaleBothWaysAndUnknownValues) {
    const qint64 periods[] = {60000, 30000, 20000, 15000, 10000, 5000, 2500, 1500, 1000, 500, 250};
    // The index times 10 is the slider position, so 15000 at index 3 stands at position 30. Values
    // fall as the position rises.
    for (int i = 0; i <= 10; ++i) {
        EXPECT_EQ(bandwidthForPosition(i * 10), periods[i]) << i;
        EXPECT_EQ(positionForBandwidth(periods[i]), i * 10) << i;
    }
    // 251 is only one away from the entry 250 and still finds no position: the lookup is exact.
    for (qint64 unknown : {0LL, 1LL, 700LL, 251LL, -250LL})
        EXPECT_FALSE(positionForBandwidth(unknown)) << unknown;
    // 5 and 44 are inside the slider's range but between its steps. Such a position has to pass
    // through snapBandwidth first: 44 becomes 40, which then yields 10000.
    for (int position : {-10, 5, 44, 110})
        EXPECT_FALSE(bandwidthForPosition(position)) << position;
}

TEST(PrefsRules, BandwidthSliderSnapsToTensHalvesUpward) {
    // 44 drops to 40 while 45 rises to 50, and 95 reaches the end position 100 without passing it.
    const int cases[][2] = {{0, 0}, {4, 0}, {5, 10}, {44, 40}, {45, 50}, {95, 100}, {100, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(snapBandwidth(c[0]), c[1]) << c[0];
}

TEST(PrefsRules, TimeOutRowsBothWays) {
    // The steps are 5 up to 30 and then 15, so a row cannot be computed from the seconds by one
    // division.
    const qint64 seconds[] = {10, 15, 20, 25, 30, 45, 60};
    for (int row = 0; row < 7; ++row) {
        EXPECT_EQ(timeOutForRow(row), seconds[row]);
        EXPECT_EQ(rowForTimeOut(seconds[row]), row);
    }
    // 12 lies between rows 0 and 1 and is not rounded to either. Row 7 is the first past the end.
    EXPECT_FALSE(rowForTimeOut(12));
    EXPECT_FALSE(timeOutForRow(-1));
    EXPECT_FALSE(timeOutForRow(7));
}

TEST(PrefsRules, StoredCodesOutsideThePopUpShowNoRow) {
    // The second argument is the number of rows, so 15 rows accept codes 0 to 14. The answer -1 is
    // also the index a QComboBox uses for no selection.
    EXPECT_EQ(rowForCode(0, 15), 0);
    EXPECT_EQ(rowForCode(14, 15), 14);
    EXPECT_EQ(rowForCode(15, 15), -1);
    EXPECT_EQ(rowForCode(-1, 15), -1);
    EXPECT_EQ(rowForCode(7, 6), -1);
}

TEST(PrefsRules, NumbersFromTextTakeTheLeadingNumberWholePart) {
    // Reading stops at the first character that cannot continue the number, and without digits the
    // result is 0. The fraction is cut toward zero, so -3.5 gives -3 and not -4. Twenty nines
    // exceed qint64 and stop at its maximum instead of wrapping round.
    const struct {
        const char* text;
        qint64 value;
    } cases[] = {{"", 0},        {"8080", 8080}, {"12.9", 12}, {"-3.5", -3},   {"abc", 0},
                 {" 42", 42},    {"7kb", 7},     {"-", 0},     {"+5", 5},      {".5", 0},
                 {"99999999999999999999", std::numeric_limits<qint64>::max()}};
    for (const auto& c : cases)
        EXPECT_EQ(numberOf(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(PrefsRules, UserAgentListHasTwentyRowsWithThreeEmptyOnes) {
    const QStringList& rows = userAgentList();
    // An ASSERT, because at() needs an index inside the list.
    ASSERT_EQ(rows.size(), 20);
    EXPECT_EQ(rows.at(0), QStringLiteral("Mozilla/3.0 (Macintosh; I; PPC)"));
    EXPECT_EQ(rows.at(18), QStringLiteral("Mozilla (X11; I; Linux 2.0.32 i586)"));
    // The empty entries occupy rows of their own; dropping one would shift every later row number.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(rows.at(i).isEmpty(), i == 4 || i == 9 || i == 15) << i;
}

TEST(PrefsRules, CategoriesByMajorTypeAndTheMiscellaneousRow) {
    // Without a slash the whole text is the major type.
    EXPECT_EQ(majorType(QStringLiteral("image/png")), QStringLiteral("image"));
    EXPECT_EQ(majorType(QStringLiteral("chemical")), QStringLiteral("chemical"));
    EXPECT_EQ(majorType(QString()), QString());
    EXPECT_EQ(categoryCaption(QStringLiteral("IMAGE")), QStringLiteral("Pictures"));
    EXPECT_EQ(categoryCaption(QStringLiteral("video")), QStringLiteral("Movies"));
    EXPECT_EQ(categoryCaption(QStringLiteral("application")), QStringLiteral("Binary files"));
    EXPECT_EQ(categoryCaption(QStringLiteral("text")), QStringLiteral("Text/HTML"));
    EXPECT_EQ(categoryCaption(QStringLiteral("audio")), QStringLiteral("Audio files"));
    EXPECT_EQ(categoryCaption(QStringLiteral("model")), QStringLiteral("Miscellaneous"));
    EXPECT_EQ(categoryCaption(QString()), QStringLiteral("Miscellaneous"));

    // A named category holds its own type in any case; Miscellaneous every type without a category.
    EXPECT_TRUE(belongsToCategory(QStringLiteral("image"), QStringLiteral("IMAGE")));
    EXPECT_FALSE(belongsToCategory(QStringLiteral("video"), QStringLiteral("image")));
    // Neither "chemical" nor "model" has a caption of its own, so both fall under Miscellaneous
    // and match although the words differ. "text" has one and stays out.
    EXPECT_TRUE(belongsToCategory(QStringLiteral("chemical"), QStringLiteral("model")));
    EXPECT_TRUE(belongsToCategory(QString(), QStringLiteral("model")));
    EXPECT_FALSE(belongsToCategory(QStringLiteral("text"), QString()));
}

TEST(PrefsRules, SelectChoiceByTagCommandKeyAndMajorType) {
    // Without the command key a type choice replaces the selection: matching rows become "1",
    // others "0". With it the choice only adds, so a video row at "1" survives SelectPictures.
    // SelectAll and SelectNone ignore both the key and the type.
    const struct {
        int tag;
        bool command;
        const char* major;
        const char* before;
        const char* after;
    } cases[] = {
        {SelectAll, false, "video", "0", "1"},        {SelectAll, true, "", "0", "1"},
        {SelectNone, false, "image", "1", "0"},       {SelectNone, true, "image", "1", "0"},
        {SelectPictures, false, "image", "0", "1"},   {SelectPictures, false, "IMAGE", "0", "1"},
        {SelectPictures, false, "video", "1", "0"},   {SelectPictures, true, "video", "1", "1"},
        {SelectPictures, true, "video", "0", "0"},    {SelectMovies, false, "video", "0", "1"},
        {SelectSounds, true, "audio", "0", "1"},      {SelectSounds, false, "", "1", "0"},
        {SelectHtml, false, "text", "0", "1"},        {SelectDocuments, false, "application", "0", "1"},
        {SelectDocuments, false, "", "1", "0"},       {SelectDocuments, true, "", "1", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(flagAfterChoice(c.tag, QString::fromLatin1(c.major), QString::fromLatin1(c.before), c.command),
                  QString::fromLatin1(c.after))
            << c.tag << " " << c.command << " " << c.major;
}

TEST(PrefsRules, SkipConditionOnlyForTheSixCodeTexts) {
    // The array index is the stored code, so the order of these texts is part of the check.
    const char* texts[] = {"starts with", "ends with", "contains", "doesn't contain", "is equal to",
                           "is not equal to"};
    for (int code = 0; code < 6; ++code)
        EXPECT_EQ(conditionText(QString::number(code)), QString::fromLatin1(texts[code]));
    // Codes are compared as text. "00" and " 1" would pass as 0 and 1 after a conversion to int,
    // yet are refused here.
    for (const char* unknown : {"7", "00", "", " 1", "-1"})
        EXPECT_FALSE(conditionText(QString::fromLatin1(unknown))) << unknown;
}

TEST(PrefsRules, ListPaletteAndSkipAddressColours) {
    // Selection wins over the striping: row 3 would otherwise be white like row 1. QColor ignores
    // the alpha bits of a QRgb, so these six-digit values compare as opaque colours.
    EXPECT_EQ(rowBackground(true, 3), QColor(QRgb(0x2E8AF7)));
    EXPECT_EQ(rowBackground(false, 0), QColor(QRgb(0xF5F5F5)));
    EXPECT_EQ(rowBackground(false, 1), QColor(QRgb(0xFFFFFF)));
    EXPECT_EQ(rowText(true), QColor(QRgb(0xFFFFFF)));
    EXPECT_EQ(rowText(false), QColor(QRgb(0x000000)));
    const struct {
        const char* address;
        QRgb colour;
        bool underline;
    } cases[] = {{"http://a.test/", 0x003DB8, true},
                 {"HTTP://A.TEST/", 0x003DB8, true},
                 {"https://a.test/", 0xC83400, false},
                 {"a.test/x", 0xC83400, false},
                 {" http://a.test", 0xC83400, false}};
    for (const auto& c : cases) {
        const AddressStyle s = skipAddressStyle(QString::fromLatin1(c.address));
        EXPECT_EQ(s.colour, QColor(c.colour)) << c.address;
        EXPECT_EQ(s.underline, c.underline) << c.address;
    }
}

TEST(PrefsRules, TabAndLineBreaksAreRemovedFromStoredTexts) {
    // The breaks are deleted and not turned into blanks, so "b\r\nc" closes up to "bc". Ordinary
    // blanks stay, including doubled and outer ones.
    EXPECT_EQ(withoutControlBreaks(QStringLiteral("a\tb\r\nc\nd\re")), QStringLiteral("abcde"));
    EXPECT_EQ(withoutControlBreaks(QStringLiteral(" keep  blanks ")), QStringLiteral(" keep  blanks "));
}
