// Page clean-up: empty lines and runs of blanks go, in one linear pass that must give exactly what the
// four repeat-until-gone replacements give.
#include "LinkTestSupport.h"

#include "common/LocalizedText.h"
#include "crawler/content/WorkerText.h"

#include <QRandomGenerator>

namespace {

// The replacements as the user knows them: each until its pattern is gone, one after the other.
QByteArray collapseByRepetition(QByteArray text) {
    const QByteArray n = "\r\n";
    const QList<QPair<QByteArray, QByteArray>> passes = {
        {n + n, n}, {"  ", " "}, {n + " " + n, n}, {n + "\t" + n, n}};
    for (const auto& [pattern, with] : passes)
        while (text.contains(pattern))
            text.replace(pattern, with);
    return text;
}

} // namespace

TEST(CleanTest, CollapseCases) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\r\n\r\n\r\n\r\nb", "a\r\nb"},
        {"a        b", "a b"},
        {"\r\n x", "\r\n x"},
        {"a\r\n  \r\nb", "a\r\nb"},
        {"a\r\n\t\r\nb", "a\r\nb"},
        {"a\r\n\t\t\r\nb", "a\r\n\t\t\r\nb"},
        {"a\n\n\nb  c", "a\n\n\nb c"},
        {"a\r\n \r\n\t\r\n \r\nb", "a\r\nb"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(WorkerText::collapsePage(c.in), QByteArray(c.out));
    }
}

TEST(CleanTest, OnePassEqualsRepeatedReplacement) {
    const char* pieces[] = {"\r\n", " ", "\t", "\r", "\n", "a", "  "};
    QRandomGenerator rng(20240517);
    for (int round = 0; round < 3000; ++round) {
        QByteArray text;
        const int len = rng.bounded(1, 24);
        for (int i = 0; i < len; ++i)
            text += pieces[rng.bounded(7)];
        ASSERT_EQ(WorkerText::collapsePage(text), collapseByRepetition(text))
            << text.toPercentEncoding().constData();
    }
}

TEST(CleanTest, OnePassEqualsRepeatedReplacementInLongText) {
    // Long stretches of plain text between the runs, so that every alignment of a run against the
    // eight-byte steps of the pass is met.
    const char* pieces[] = {"\r\n", " ", "  ", "\t", "\r", "\n", "word", "a longer phrase", "x"};
    QRandomGenerator rng(20261216);
    for (int round = 0; round < 3000; ++round) {
        QByteArray text;
        const int len = rng.bounded(1, 60);
        for (int i = 0; i < len; ++i)
            text += pieces[rng.bounded(9)];
        ASSERT_EQ(WorkerText::collapsePage(text), collapseByRepetition(text))
            << text.toPercentEncoding().constData();
    }
}

TEST_F(ContentTest, CleanConvertsToUtf8OnlyInTheFourLocalizations) {
    const QByteArray page = "<meta charset=\"iso-8859-1\">\r\n\r\ncaf\xe9  au lait";
    EXPECT_EQ(Content::cleaned(*worker, page),
              QByteArray("<meta charset=\"iso-8859-1\">\r\ncaf\xe9 au lait"));

    LocalizedText::installTranslation(QStringLiteral("ja"),
                                      {{QStringLiteral("Version.kLanguageCode"), QStringLiteral("JP")}});
    LocalizedText::setCurrentLanguage(QStringLiteral("ja"));
    const QByteArray cleaned = Content::cleaned(*worker, page);
    LocalizedText::resetCurrentLanguage();
    LocalizedText::removeTranslation(QStringLiteral("ja"));
    EXPECT_EQ(cleaned, QByteArray("<meta charset=\"iso-8859-1\">\r\ncaf\xc3\xa9 au lait"));
}
