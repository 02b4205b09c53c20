// Re-linking in one pass: the same bytes as the reference, which rewrites the page in place.
#include "PageCorpus.h"

#include "crawler/content/Relink.h"

#include <gtest/gtest.h>

TEST(RelinkOnePassTest, SameBytesAsTheReferenceOverTheCorpus) {
    struct Setting {
        const char* directory;
        bool allowExternal;
        qint64 port;
    } settings[] = {{"/docs/guide/", false, 0}, {"/", true, 0}, {"/src/", false, 8080}, {"", false, 0}};
    int failures = 0;
    int changed = 0;
    for (const QByteArray& page : PageCorpus::pages()) {
        for (const Setting& s : settings) {
            Relink::Options options;
            options.allowExternal = s.allowExternal;
            options.host = "h.test";
            options.port = s.port;
            const QString dir = QString::fromLatin1(s.directory);
            const QByteArray fast = Relink::page(page, dir, options);
            const QByteArray reference = Relink::pageReference(page, dir, options);
            if (fast != reference && ++failures <= 5)
                ADD_FAILURE() << s.directory << "\n page: " << PageCorpus::shown(page)
                              << "\n fast: " << PageCorpus::shown(fast)
                              << "\n reference: " << PageCorpus::shown(reference);
            if (reference != page) ++changed;
        }
        // Each pass alone, on the page as it comes (the whole re-linking only sees pages that the plain
        // replacements before it have already changed).
        for (const char* quote : {"\"", "'", ""})
            for (const char* attribute : {"SRC", "BACKGROUND", "HREF"}) {
                const QString dir = QStringLiteral("/docs/guide/");
                if (Relink::pass(dir, page, attribute, quote) != Relink::passReference(dir, page, attribute, quote) &&
                    ++failures <= 5)
                    ADD_FAILURE() << attribute << quote << " " << PageCorpus::shown(page);
            }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(changed, 2000);
}

TEST(RelinkOnePassTest, ManyLinksWithRepeatsAndEarlierOccurrences) {
    // A larger page where values repeat, stand in the text before their link, and hold "=" or an
    // attribute's name: the cases where the first occurrence is not the value in hand.
    QByteArray page;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray n = QByteArray::number(i % 700);
        page += "<p>\"/docs/p" + n + ".html\"</p><a href=\"/docs/p" + n + ".html\">x</a><img src=/img/" + n +
                ".gif><a href=/img/" + n + ".gif>i</a><script src=\"/src/q?a=" + n + "\"></script>\n";
    }
    Relink::Options options;
    options.host = "h.test";
    EXPECT_EQ(Relink::page(page, QStringLiteral("/docs/guide/"), options),
              Relink::pageReference(page, QStringLiteral("/docs/guide/"), options));

    // Many distinct values without quotes, now and then one met before in the text: the fast re-linker
    // looks these up through an index of what it has built.
    QByteArray unquoted;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (i % 150 == 7) unquoted += "<p>see /docs/p" + QByteArray::number(i + 3) + ".html and /DOCS/P" + n + ".HTML</p>";
        unquoted += "<a href=/docs/p" + n + ".html>" + n + "</a><img src=/img/i" + n + ".png>\n";
    }
    EXPECT_EQ(Relink::page(unquoted, QStringLiteral("/docs/guide/"), options),
              Relink::pageReference(unquoted, QStringLiteral("/docs/guide/"), options));
}
