#include "common/DateTools.h"
#include "common/StringUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(Trim, RemovesSetCharactersFromBothEndsOnly) {
    struct Case {
        QString text, set, expected;
    };
    const QList<Case> cases = {
        {"\r\n<html>\r\nbody\r\n</html>\r\n\r\n", "\r\n", "<html>\r\nbody\r\n</html>"},
        {"\r\n\n\r", "\r\n", ""},
        {"", "\r\n", ""},
        {"  text ", "", "  text "},
        {"xXtextxX", "x", "text"}, // letters in either case
        {"aba", "b", "aba"},
        {"b", "b", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringUtils::Trim(c.text, c.set), c.expected) << c.text.toStdString();
}

TEST(Fields, NumberedFromOneIgnoringCase) {
    EXPECT_EQ(StringUtils::NthField("a<HEAD>b<head>c", "<Head>", 1), "a");
    EXPECT_EQ(StringUtils::NthField("a<HEAD>b<head>c", "<Head>", 2), "b");
    EXPECT_EQ(StringUtils::NthField("a<HEAD>b<head>c", "<Head>", 3), "c");
    EXPECT_EQ(StringUtils::NthField("a<HEAD>b<head>c", "<Head>", 4), "");
    EXPECT_EQ(StringUtils::NthField("plain", ",", 1), "plain");
    EXPECT_EQ(StringUtils::NthField("plain", ",", 2), "");
    EXPECT_EQ(StringUtils::NthField("a,,b", ",", 2), "");
    EXPECT_EQ(StringUtils::CountFields("a,,b", ","), 3);
    EXPECT_EQ(StringUtils::CountFields("plain", ","), 1);
    EXPECT_EQ(StringUtils::CountFields("", ","), 0);
}

TEST(HttpDate, ReadsHeaderDatesAsLocalTime) {
    struct Case {
        QString text;
        QDateTime expected;
    };
    auto local = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
    };
    const QList<Case> cases = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", local(1994, 11, 6, 8, 49, 37)},
        {"06 Nov 1994 08:49:37 GMT", local(1994, 11, 6, 8, 49, 37)},
        {"Sun, 06 NOV 1994 08:49:37 GMT", local(1994, 11, 6, 8, 49, 37)},
        {"Sun, 06 06 1994 08:49:37 GMT", local(1994, 6, 6, 8, 49, 37)},
        {"Mon, 29 Feb 2016 23:59:59 +0200", local(2016, 2, 29, 23, 59, 59)},
        // The weekday spelled out is not dropped: day 0 (the day before the 1st), month 6, year 8.
        {"Sunday, 06-Nov-94 08:49:37 GMT", local(8, 5, 31, 0, 0, 0)},
        // asctime: two blanks make an empty field, so the day becomes the hour and the year is read as 0.
        {"Sun Nov  6 08:49:37 1994", local(1, 10, 31, 6, 0, 0)},
        // Out-of-range parts carry over.
        {"32 Dec 1999 24:00:00", local(2000, 1, 2, 0, 0, 0)},
        {"1 13 1999 00:00:00", local(2000, 1, 1, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        const QDateTime got = DateTools::StringToDate(c.text);
        EXPECT_EQ(got, c.expected) << c.text.toStdString() << " -> " << got.toString().toStdString();
    }
    for (const QString& junk : {QString(), QString("garbage"), QString("99999999999 Foo 99999999999 9:9:9")})
        EXPECT_TRUE(DateTools::StringToDate(junk).isValid()) << junk.toStdString();
}

TEST(HttpDate, TheSameTextAlwaysGivesTheSameDate) {
    const QString text = "Wed, 21 Oct 2015 07:28:00 GMT";
    EXPECT_EQ(DateTools::StringToDate(text).toSecsSinceEpoch(),
              DateTools::StringToDate(text).toSecsSinceEpoch());
    EXPECT_EQ(DateTools::LeadingNumber("08:49"), 8);
    EXPECT_EQ(DateTools::LeadingNumber("GMT"), 0);
    EXPECT_EQ(DateTools::LeadingNumber("-5x"), -5);
}

} // namespace
