// The texts and bytes of the review window: the rating summary as the header shows it, the counter of
// characters left, the multipart body of a submission and its boundary, the accepted reply.
#include "ui/review/ReviewForm.h"

#include "common/LocalizedText.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

using namespace ReviewForm;

// Feeds literal replies, counts and form parts to free functions and compares the exact text or
// bytes returned, without a window or a connection. Two paths are covered: a rating reply becomes
// the two header texts, and a review becomes a counter text, a boundary, a request body and
// finally a judged reply. The boundary must be chosen before the body is built, because the body
// and the content type have to carry the same one. The test of localized words switches the
// current language and sets it back to English, which the other expected texts rely on.
TEST(ReviewFormTest, RatingSummaryRepliesAsTheHeaderShowsThem) {
    const QString none = QStringLiteral("☆☆☆☆☆");
    const QString noReviews = QStringLiteral("No Reviews");
    // A reply is "average;count". The number is rounded to one decimal, but the stars are not
    // taken from that rounded number: 1.49 and 1.495 both print 1.5, yet show one star and two. A
    // count that is missing, zero or not a number discards the average and gives the hollow stars.
    struct Case {
        const char* reply;
        QString rating;
        QString count;
    } cases[] = {
        {"4.26;12", QStringLiteral("4.3 ★★★★☆"), QStringLiteral("12 reviews")},
        {"3.7;1", QStringLiteral("3.7 ★★★★☆"), QStringLiteral("1 review")},
        // band edges
        {"1.49;3", QStringLiteral("1.5 ★☆☆☆☆"), QStringLiteral("3 reviews")},
        {"1.495;3", QStringLiteral("1.5 ★★☆☆☆"), QStringLiteral("3 reviews")},
        {"1.5;3", QStringLiteral("1.5 ★★☆☆☆"), QStringLiteral("3 reviews")},
        {"2.49;3", QStringLiteral("2.5 ★★☆☆☆"), QStringLiteral("3 reviews")},
        {"2.5;3", QStringLiteral("2.5 ★★★☆☆"), QStringLiteral("3 reviews")},
        {"4.49;3", QStringLiteral("4.5 ★★★★☆"), QStringLiteral("3 reviews")},
        {"4.495;3", QStringLiteral("4.5 ★★★★★"), QStringLiteral("3 reviews")},
        {"4.5;3", QStringLiteral("4.5 ★★★★★"), QStringLiteral("3 reviews")},
        {"5;3", QStringLiteral("5.0 ★★★★★"), QStringLiteral("3 reviews")},
        {"0;2", QStringLiteral(".0 ★☆☆☆☆"), QStringLiteral("2 reviews")},
        {"-1;2", QStringLiteral("-1.0 ★★★★★"), QStringLiteral("2 reviews")},
        // the count: cut to its integer part, grouped by thousands; extra fields ignored
        {"4;2.9", QStringLiteral("4.0 ★★★★☆"), QStringLiteral("2 reviews")},
        {"4.0;1234567;junk", QStringLiteral("4.0 ★★★★☆"),
         QStringLiteral("%1 reviews").arg(LocalizedText::groupedNumber(1234567))},
        {" 4.2 ; 7 \n", QStringLiteral("4.2 ★★★★☆"), QStringLiteral("7 reviews")},
        // no reviews: the average is ignored
        {"4.9;0", none, noReviews},
        {"", none, noReviews},
        {"4.5", none, noReviews},
        {"x;0", none, noReviews},
        {"4.5;many", none, noReviews},
        {"<html><body>Internal error</body></html>", none, noReviews},
        {"ERROR", none, noReviews},
    };
    for (const Case& c : cases) {
        // Error pages and empty replies take the same route as good ones, so the reader must cope
        // with text that has no semicolon at all.
        const RatingSummary s = ReadRatingSummary(QString::fromUtf8(c.reply));
        EXPECT_EQ(s.rating, c.rating) << c.reply;
        EXPECT_EQ(s.count, c.count) << c.reply;
    }
}

TEST(ReviewFormTest, StarStringsHaveFiveStarsFilledFirst) {
    // The argument is the number of filled stars; hollow ones make up the rest of the five.
    EXPECT_EQ(StarString(0), QStringLiteral("☆☆☆☆☆"));
    EXPECT_EQ(StarString(1), QStringLiteral("★☆☆☆☆"));
    EXPECT_EQ(StarString(4), QStringLiteral("★★★★☆"));
    EXPECT_EQ(StarString(5), QStringLiteral("★★★★★"));
}

// Builds the expected markup apart from the code under test: a grey run, the coloured number, a
// second grey run. An empty text before or after still gets its own font element. arg() returns a
// new string, so the open template can be filled three times.
QString markup(const QString& before, const QString& colour, const QString& number, const QString& after) {
    const QString open = QStringLiteral("<font color=\"#%1\" face=\"Arial, Helvetica, Verdana\" size=\"11\">");
    const QString close = QStringLiteral("</font>");
    return open.arg(QStringLiteral("717980")) + before + close + open.arg(colour) + number + close +
           open.arg(QStringLiteral("717980")) + after + close;
}

TEST(ReviewFormTest, CounterShowsTheRoomLeftBlueWhileThereIsRoomAndRedFromZero) {
    const QString words = QStringLiteral(" characters remaining");
    // The number is 1024 minus the characters typed, and the colour changes when it reaches 0, not
    // below it. 1023 leaves 1 in blue, 1024 leaves 0 in red, and 1030 shows -6, so text beyond the
    // limit is counted and not cut.
    struct Case {
        qint64 characters;
        const char* colour;
        const char* number;
    } cases[] = {
        {0, "003DB8", "1024"}, {1023, "003DB8", "1"}, {1024, "C83400", "0"}, {1030, "C83400", "-6"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CharCountMarkup(c.characters),
                  markup(QString(), QLatin1String(c.colour), QLatin1String(c.number), words))
            << c.characters;
}

TEST(ReviewFormTest, CounterCountsCharactersNotBytesNorUtf16Units) {
    EXPECT_EQ(CharacterCount(QString()), 0);
    EXPECT_EQ(CharacterCount(QStringLiteral("abc")), 3);
    EXPECT_EQ(CharacterCount(QStringLiteral("é€")), 2);                       // 5 bytes in UTF-8
    // The literal is split before the "a" because a hex escape takes in every hex digit that
    // follows; joined, \x80a would be read as one escape. QString::size() would give 3 here.
    EXPECT_EQ(CharacterCount(QString::fromUtf8("\xF0\x9F\x98\x80" "a")), 2); // a pair of UTF-16 units
    // The line feed counts as one character: 4 + 1 + 5.
    EXPECT_EQ(CharacterCount(QStringLiteral("line\nbreak")), 10);
}

TEST(ReviewFormTest, CounterSplitsTheLocalizedWordsAtTheFirstPlaceholder) {
    // Without a placeholder the whole text goes before the number. With two, the number replaces
    // the first and the text ends at the second, so "frei" is not shown.
    struct Case {
        const char* translation;
        const char* before;
        const char* after;
    } cases[] = {
        {"Il reste %1 caractères", "Il reste ", " caractères"},
        {"Caractères restants :", "Caractères restants :", ""},
        {"%1 von %1 frei", "", " von "},
    };
    for (const Case& c : cases) {
        // Installs a made-up language holding just this one entry, so the test does not depend on
        // a real translation.
        LocalizedText::installTranslation(QStringLiteral("xx"),
                                          {{QStringLiteral("GenericStrings.kCharactersRemaining"),
                                            QString::fromUtf8(c.translation)}});
        LocalizedText::setCurrentLanguage(QStringLiteral("xx"));
        // 1000 characters leave 24, the number expected below. The result is kept in a variable so
        // that the language can be put back before anything is compared.
        const QString got = CharCountMarkup(1000);
        // English is selected again before the made-up language is removed, so the current
        // language never names a removed one.
        LocalizedText::setCurrentLanguage(QStringLiteral("en"));
        LocalizedText::removeTranslation(QStringLiteral("xx"));
        EXPECT_EQ(got, markup(QString::fromUtf8(c.before), QStringLiteral("003DB8"), QStringLiteral("24"),
                              QString::fromUtf8(c.after)))
            << c.translation;
    }
}

TEST(ReviewFormTest, TheLabelGetsTheFontSizeInPoints) {
    // The size attribute of an HTML font element is a step and not a point size, so the label
    // needs a style instead. Three replacements match the three runs of the markup, and the
    // colours must survive.
    const QString shown = CharCountRichText(CharCountMarkup(10));
    EXPECT_FALSE(shown.contains(QLatin1String("size=\"11\"")));
    EXPECT_EQ(shown.count(QLatin1String("style=\"font-size:11pt\"")), 3);
    EXPECT_TRUE(shown.contains(QLatin1String("color=\"#003DB8\"")));
}

// The order counts: the body lists the parts as they stand here, and the boundary test below
// replaces index 3, the review. The accent, the line feed and the two trailing blanks are there to
// show that values are sent as typed.
FormParts sampleParts() {
    return {
        {"sku", "5"},
        {"score", "4"},
        {"title", QStringLiteral("Très bien")},
        {"review", QStringLiteral("Line one\nline two  ")},
        {"language", "US"},
        {"name", "Ann"},
        {"email", "ann@example.org"},
        {"source", "Harvelon"},
        {"public", "0"},
    };
}

TEST(ReviewFormTest, SubmissionBodyIsExactlyTheNinePartsAndTheClosingLine) {
    // The boundary has four dashes of its own. Each part line puts two more in front, which makes
    // six, and the closing line adds two at the end.
    const QString b = QStringLiteral("----FormBoundaryabcdefghij0123456789KLMN");
    // Lines of the format end in CRLF, while the line feed inside the review stays a bare one. The
    // title's è is sent as the two UTF-8 bytes C3 A8, and nothing follows the closing dashes.
    const QByteArray expected =
        "------FormBoundaryabcdefghij0123456789KLMN\r\n"
        "Content-Disposition: form-data; name=\"sku\"\r\n\r\n5\r\n"
        "------FormBoundaryabcdefghij0123456789KLMN\r\n"
        "Content-Disposition: form-data; name=\"score\"\r\n\r\n4\r\n"
        "------FormBoundaryabcdefghij0123456789KLMN\r\n"
        "Content-Disposition: form-data; name=\"title\"\r\n\r\nTr\xC3\xA8s bien\r\n"
        "------FormBoundaryabcdefghij0123456789KLMN\r\n"
        "Content-Disposition: form-data; name=\"review\"\r\n\r\nLine one\nline two  \r\n"
        "------FormBoundaryabcdefghij0123456789KLMN\r\n"
        "Content-Disposition: form-data; name=\"language\"\r\n\r\nUS\r\n"
        "------FormBoundaryabcdefghij0123456789KLMN\r\n"
        "Content-Disposition: form-data; name=\"name\"\r\n\r\nAnn\r\n"
        "------FormBoundaryabcdefghij0123456789KLMN\r\n"
        "Content-Disposition: form-data; name=\"email\"\r\n\r\nann@example.org\r\n"
        "------FormBoundaryabcdefghij0123456789KLMN\r\n"
        "Content-Disposition: form-data; name=\"source\"\r\n\r\nHarvelon\r\n"
        "------FormBoundaryabcdefghij0123456789KLMN\r\n"
        "Content-Disposition: form-data; name=\"public\"\r\n\r\n0\r\n"
        "------FormBoundaryabcdefghij0123456789KLMN--";
    EXPECT_EQ(SubmissionBody(sampleParts(), b), expected);
    // The header names the boundary without the two extra dashes of the part lines.
    EXPECT_EQ(SubmissionContentType(b),
              QStringLiteral("multipart/form-data; boundary=----FormBoundaryabcdefghij0123456789KLMN"));
}

TEST(ReviewFormTest, BoundariesAreFreshAndOfTheAgreedForm) {
    const QString allowed = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString b = NewBoundary();
        // 16 fixed characters and 22 varying ones. This is an ASSERT so that mid(16) below has the
        // whole varying part to look at.
        ASSERT_EQ(b.size(), 38) << b.toStdString();
        ASSERT_TRUE(b.startsWith(QLatin1String("----FormBoundary"))) << b.toStdString();
        for (const QChar c : b.mid(16)) ASSERT_TRUE(allowed.contains(c)) << b.toStdString();
        seen.insert(b);
    }
    // A set drops duplicates, so a size of 50 means that no boundary came twice.
    EXPECT_EQ(seen.size(), 50);
}

TEST(ReviewFormTest, ABoundaryThatAValueContainsIsReplaced) {
    const QString first = QStringLiteral("----FormBoundaryAAAAAAAAAAAAAAAAAAAAAA");
    const QString second = QStringLiteral("----FormBoundaryBBBBBBBBBBBBBBBBBBBBBB");
    FormParts parts = sampleParts();
    // Puts the first boundary, with the dashes of a part line, inside the review; a receiver would
    // take it for the start of another part.
    parts[3].second = QStringLiteral("a trap: --") + first + QStringLiteral("\r\nContent-Disposition: x");
    QStringList offered{first, second};
    // The generator is called again until no value contains its answer. takeFirst() removes what
    // it returns, so the second call offers the second boundary, and a third would find the list
    // empty.
    const QString chosen = BoundaryFor(parts, [&] { return offered.takeFirst(); });
    EXPECT_EQ(chosen, second);
    // The value stays as typed and the body splits into the nine parts only.
    const QByteArray body = SubmissionBody(parts, chosen);
    // The closing line has "--" in place of the line break after the boundary, so it is not
    // counted and nine part lines remain.
    EXPECT_EQ(body.count("--" + second.toUtf8() + "\r\n"), 9);
    EXPECT_TRUE(body.contains(parts[3].second.toUtf8()));

    QStringList unused{first, second};
    // With nothing in the way the first offer is kept.
    EXPECT_EQ(BoundaryFor(sampleParts(), [&] { return unused.takeFirst(); }), first);
}

TEST(ReviewFormTest, OnlyTheExactReplyOneIsAccepted) {
    EXPECT_TRUE(IsAcceptedReply("1"));
    // The reply is not trimmed, unlike the rating reply, where blanks and a line feed are
    // accepted. An error page that merely contains a 1 must not pass as a submitted review.
    for (const QByteArray& refused : {QByteArray(), QByteArray("0"), QByteArray("1\n"), QByteArray(" 1"),
                                      QByteArray("1\r\n"), QByteArray("11"), QByteArray("<html>1</html>")})
        EXPECT_FALSE(IsAcceptedReply(refused)) << refused.toStdString();
}

} // namespace
