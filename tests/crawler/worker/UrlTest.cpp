// Address splitting and the link-text helpers.
#include "LinkTestSupport.h"

// The splitting itself is the content room's (AddressTest); here, that the worker takes its parts in.
TEST_F(ContentTest, ResolveMakesTheAddressTheCurrentOne) {
    struct Case {
        const char* url;
        const char* protocol;
        qint64 port;
        const char* host;
        const char* folder;
        const char* file;
        const char* userInfo;
    } cases[] = {
        {"h.test/a/b/c.html", "http://", 0, "h.test", "/a/b/", "c.html", ""},
        {"http://joe:secret@h.test:81/d/f", "http://", 81, "h.test", "/d/", "f", "joe:secret"},
        {"", "http://", 0, "", "/", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        worker->Link_Resolve(QStringLiteral("https://other.test:99/z/y"));
        worker->Link_Resolve(QString::fromLatin1(c.url));
        EXPECT_EQ(Content::protocol(*worker), QString::fromLatin1(c.protocol));
        EXPECT_EQ(Content::port(*worker), c.port);
        EXPECT_EQ(worker->CurrentAddress.host, QString::fromLatin1(c.host));
        EXPECT_EQ(worker->CurrentAddress.folder, QString::fromLatin1(c.folder));
        EXPECT_EQ(worker->CurrentAddress.file, QString::fromLatin1(c.file));
        EXPECT_EQ(worker->CurrentAddress.userInfo, QString::fromLatin1(c.userInfo));
        EXPECT_EQ(Content::session(*worker),
                  worker->CurrentAddress.host + worker->CurrentAddress.folder + worker->CurrentAddress.file);
    }
}

TEST(UrlTest, DecodeReplacesEachWellFormedEscapeOnce) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a%20b", "a b"},
        {"%41%42", "AB"},
        {"100%25", "100%"},
        {"100%25x", "100%x"},
        // Two escapes stay, since decoding them would change what the address names: "/" inside a
        // segment's name, and a "%" that would begin another escape (the request re-encodes neither).
        {"x%2Fy", "x%2Fy"},
        {"x%2fy", "x%2fy"},
        {"%2541", "%2541"},
        {"%252F", "%252F"},
        {"%C3%A9", "é"},
        {"%e9", "é"},
        {"no escape", "no escape"},
        // A "%" without two hex digits stays as written: no stray character enters an address.
        {"%zz", "%zz"},
        {"%4g", "%4g"},
        {"100%", "100%"},
        {"a%2", "a%2"},
        {"%00x", "\x01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        QString expected = QString::fromUtf8(c.out);
        if (expected == u"\x01") expected = QString(QChar(0)) + u'x';
        EXPECT_EQ(HTTP_Socket::Link_Decode(QString::fromUtf8(c.in)), expected);
    }
}

TEST(UrlTest, TheFolderOfABaseAddress) {
    struct Base {
        const char* href;
        const char* folder;
    } bases[] = {
        {"http://h.test/docs/index.html", "http://h.test/docs/"},
        {"/docs/page.htm", "/docs/"},
        {"page.htm", "page.htm"},
        {"http://h.test", "http://h.test"},
        {"http://h.test/v1.2/list", "http://h.test/v1.2/list"},
        {"http://h.test/docs/", "http://h.test/docs/"},
    };
    for (const Base& b : bases)
        EXPECT_EQ(PageLinks::baseFolder(QString::fromLatin1(b.href)), QString::fromLatin1(b.folder))
            << b.href;
}

TEST_F(ContentTest, DuplicateQuestionRecordsTheAddress) {
    EXPECT_FALSE(worker->Link_isDuplicate(QStringLiteral("h.test/x.html")));
    EXPECT_TRUE(worker->Link_isDuplicate(QStringLiteral("h.test/x.html")));
    HTTP_Socket orphan(QStringLiteral("http://h.test/"), 1, nullptr);
    EXPECT_THROW(orphan.Link_isDuplicate(QStringLiteral("h.test/")), NilObjectException);
}
