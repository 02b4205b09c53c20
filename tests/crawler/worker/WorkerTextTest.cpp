// The worker's text rules: case-insensitive search, 1-based positions, fields, leading numbers.
#include "crawler/content/WorkerText.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace wt = WorkerText;

TEST(WorkerTextTest, SearchIgnoresAsciiCaseForShortAndLongNeedles) {
    const QByteArray page = QByteArray(200, 'x') + "<ImG SrC=a.gif>" + QByteArray(200, 'y') + "</HTML>";
    EXPECT_EQ(wt::indexOf(page, "<img src"), 200);
    EXPECT_EQ(wt::indexOf(page, "img"), 201);
    EXPECT_EQ(wt::indexOf(page, "</html>"), page.size() - 7);
    EXPECT_EQ(wt::indexOf(page, "<img", 201), -1);
    EXPECT_EQ(wt::indexOf(page, "zz"), -1);
    EXPECT_EQ(wt::indexOf("abc", ""), 0);
    // A byte of a multi-byte character is never a letter.
    EXPECT_EQ(wt::indexOf("\xc3\xa9", "\xc3\x89"), -1);
    EXPECT_TRUE(wt::startsWith(QByteArray("HTTP://x"), "http://"));
    EXPECT_TRUE(wt::endsWith(QByteArray("index.HTML"), ".html"));
    EXPECT_TRUE(wt::equals(QStringLiteral("Straße.HTM"), QStringLiteral("straße.htm")));
}

TEST(WorkerTextTest, TextSearchFindsWhatQtFindsInAnyCase) {
    // Needles that begin with a sign, a digit or a letter, in texts with characters that fold onto ASCII
    // letters (the Kelvin sign, the long s) and with a needle's first character standing in many places.
    const QStringList hays = {QStringLiteral("sql-select.HTML"),
                              QStringLiteral("a..b...html.htm"),
                              QStringLiteral("x.\u212Aey.\u017Fvg"),
                              QStringLiteral("//h//x//"),
                              QStringLiteral("10.5.2024-5.5"),
                              QStringLiteral(".\U0001F600.png"),
                              QStringLiteral(""),
                              QStringLiteral(".")};
    const QStringList needles = {QStringLiteral(".html"), QStringLiteral(".htm"), QStringLiteral(".KEY"),
                                 QStringLiteral(".svg"),  QStringLiteral("//"),   QStringLiteral("5.5"),
                                 QStringLiteral(".PNG"),  QStringLiteral("."),    QStringLiteral("html"),
                                 QStringLiteral("-5"),    QStringLiteral("..")};
    for (const QString& hay : hays)
        for (const QString& needle : needles)
            for (qsizetype from = 0; from <= hay.size(); ++from) {
                SCOPED_TRACE(
                    (hay + QStringLiteral(" / ") + needle + QStringLiteral(" from ") + QString::number(from))
                        .toStdString());
                EXPECT_EQ(wt::indexOf(hay, needle, from), hay.indexOf(needle, from, Qt::CaseInsensitive));
                if (from == 0) {
                    EXPECT_EQ(wt::contains(hay, needle), hay.contains(needle, Qt::CaseInsensitive));
                }
            }
}

TEST(WorkerTextTest, FieldsCountFromOneAndKeepEmptyFields) {
    struct Case {
        const char* text;
        const char* sep;
        qsizetype k;
        const char* field;
        qsizetype count;
    } cases[] = {
        {"/a/b/", "/", 1, "", 4},    {"/a/b/", "/", 2, "a", 4}, {"/a/b/", "/", 4, "", 4},
        {"/a/b/", "/", 5, "", 4},    {"a", "/", 1, "a", 1},     {"a//b", "/", 2, "", 3},
        {"x../y", "../", 2, "y", 2}, {"aXbxc", "x", 2, "b", 3}, {"", "/", 1, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wt::field(QByteArray(c.text), c.sep, c.k), QByteArray(c.field));
        EXPECT_EQ(wt::countFields(QByteArray(c.text), c.sep), c.count);
        EXPECT_EQ(wt::field(QString::fromLatin1(c.text), QString::fromLatin1(c.sep), c.k),
                  QString::fromLatin1(c.field));
        EXPECT_EQ(wt::countFields(QString::fromLatin1(c.text), QString::fromLatin1(c.sep)), c.count);
    }
}

TEST(WorkerTextTest, NumbersAreTheLeadingNumericPart) {
    struct Case {
        const char* text;
        qint64 value;
    } cases[] = {{"8080/x", 8080}, {"  12", 12}, {"-3a", -3}, {"+7", 7},
                 {"1.9", 1},       {"abc", 0},   {"", 0},     {"1", 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(wt::val(QByteArray(c.text)), c.value) << c.text;
        EXPECT_EQ(wt::val(QString::fromLatin1(c.text)), c.value) << c.text;
    }
    // Text beyond ISO Latin-1 (digits of other scripts, a euro sign, a no-break space) ends a number or
    // leaves none, as it does once written as bytes.
    for (const QString& text :
         {QStringLiteral("12\u20AC3"), QStringLiteral("\u0663\u0664"), QStringLiteral("\u00A05"),
          QStringLiteral("\t-4\U0001F600"), QStringLiteral("99999999999999999999")})
        EXPECT_EQ(wt::val(text), wt::val(QByteArrayView(text.toLatin1()))) << text.toStdString();
}

TEST(WorkerTextTest, ReplaceAllIsOnePassWithoutRescanning) {
    EXPECT_EQ(wt::replaceAll(QByteArray("a///b"), "//", "/"), QByteArray("a//b"));
    EXPECT_EQ(wt::replaceAll(QByteArray("xAx ax"), "a", "aa"), QByteArray("xaax aax"));
    EXPECT_EQ(wt::replaceFirst(QByteArray("BASE HREF base href"), "base href", "A HREF"),
              QByteArray("A HREF base href"));
    EXPECT_EQ(wt::replaceAll(QStringLiteral("a///b"), u"//", u"/"), QStringLiteral("a//b"));
}

TEST(WorkerTextTest, BytesBecomeTextAsUtf8WhenTheyAreUtf8) {
    EXPECT_EQ(wt::bytesToText("caf\xc3\xa9"), QString::fromUtf8("café"));
    EXPECT_EQ(wt::bytesToText("caf\xe9"), QString::fromUtf8("café"));
    EXPECT_EQ(wt::hexDigit('f'), 15);
    EXPECT_EQ(wt::hexDigit('G'), -1);
}

TEST(WorkerTextTest, PagesConvertToUtf8Once) {
    const QByteArray latin = "<meta charset=\"iso-8859-1\"><p>caf\xe9</p>";
    const QByteArray utf8 = wt::pageToUtf8(latin);
    EXPECT_TRUE(utf8.contains("caf\xc3\xa9"));
    // Converting again leaves the UTF-8 page alone, although its meta tag still names Latin-1.
    EXPECT_EQ(wt::pageToUtf8(utf8), utf8);
    EXPECT_TRUE(wt::convertsToUtf8(u"jp"));
    EXPECT_FALSE(wt::convertsToUtf8(u"US"));
}
