// Address splitting: an address in the parts a page's links are resolved against.
#include "crawler/content/PageLinks.h"
#include "crawler/content/WebAddress.h"

#include <gtest/gtest.h>

TEST(AddressTest, SplitGivesTheAddressesParts) {
    struct Case {
        const char* url;
        const char* protocol;
        qint64 port;
        const char* host;
        const char* folder;
        const char* file;
        const char* userInfo;
    } cases[] = {
        {"http://h.test", "http://", 0, "h.test", "/", "", ""},
        {"https://h.test/", "https://", 0, "h.test", "/", "", ""},
        {"h.test/a/b/c.html", "http://", 0, "h.test", "/a/b/", "c.html", ""},
        {"http://h.test:8080/a/", "http://", 8080, "h.test", "/a/", "", ""},
        {"HTTP://h.test/x.php?id=3", "http://", 0, "h.test", "/", "x.php?id=3", ""},
        {"http://h.test/a?u=b/c", "http://", 0, "h.test", "/a?u=b/", "c", ""},
        // The port is read from the authority only: a ":" in the query is no port.
        {"http://h.test/p?t=12:30", "http://", 0, "h.test", "/", "p?t=12:30", ""},
        {"http://h.test:abc/", "http://", 0, "h.test:abc", "/", "", ""},
        {"http://h.test/r?to=http://h.test/x", "http://", 0, "h.test", "/r?to=http://h.test/", "x", ""},
        {"", "http://", 0, "", "/", "", ""},
        // The fragment ends the address, wherever it stands; a query may follow the host at once.
        {"http://127.0.0.1:8080#@nx.invalid/t/x", "http://", 8080, "127.0.0.1", "/", "", ""},
        {"http://h.test/a/b.html#f/g:9", "http://", 0, "h.test", "/a/", "b.html", ""},
        {"http://h.test?q=1", "http://", 0, "h.test", "/", "?q=1", ""},
        {"http://u@h.test?to=x@y.test", "http://", 0, "h.test", "/", "?to=x@y.test", "u"},
        // A user name and password never become part of the host.
        {"http://joe:secret@h.test:81/d/f", "http://", 81, "h.test", "/d/", "f", "joe:secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const PageLinks::AddressParts p = PageLinks::splitAddress(QString::fromLatin1(c.url));
        EXPECT_EQ(p.protocol, QString::fromLatin1(c.protocol));
        EXPECT_EQ(p.port, c.port);
        EXPECT_EQ(p.host, QString::fromLatin1(c.host));
        EXPECT_EQ(p.folder, QString::fromLatin1(c.folder));
        EXPECT_EQ(p.file, QString::fromLatin1(c.file));
        EXPECT_EQ(p.userInfo, QString::fromLatin1(c.userInfo));
    }
}

TEST(AddressTest, AStartAddressIsReadAsABrowserReadsIt) {
    struct Case {
        const char* typed;
        const char* read;     // what the crawl fetches and shows
        const char* hostPath; // what a page's link to it gives
    } cases[] = {
        // A "\" before the query is a "/": the authority ends there, and no "@" after it names a host.
        {"http://127.0.0.1:8080\\@nx.invalid/t/bs", "http://127.0.0.1:8080/@nx.invalid/t/bs",
         "127.0.0.1:8080/@nx.invalid/t/bs/"},
        {"http:\\\\h.test\\a\\b.html?x=\\y#z\\w", "http://h.test/a/b.html?x=\\y#z\\w",
         "h.test/a/b.html?x=\\y"},
        {"h.test\\d\\", "h.test/d/", "h.test/d/"},
        // An escaped "/" stays escaped; a tab or line break pasted with the address is dropped.
        {"http://h.test/odd/x%2Fy.html", "http://h.test/odd/x%2Fy.html", "h.test/odd/x%2Fy.html"},
        {"http://h.test/a\tb.html\n", "http://h.test/ab.html", "h.test/ab.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString read = PageLinks::webReading(QString::fromLatin1(c.typed));
        EXPECT_EQ(read, QString::fromLatin1(c.read));
        EXPECT_EQ(PageLinks::hostPathOf(read), QString::fromLatin1(c.hostPath));
    }
    const PageLinks::AddressParts p = PageLinks::splitAddress(
        PageLinks::webReading(QStringLiteral("http://127.0.0.1:8080\\@nx.invalid/t/bs")));
    EXPECT_EQ(p.host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(p.port, 8080);
    EXPECT_EQ(p.userInfo, QString());
    EXPECT_EQ(p.folder, QStringLiteral("/@nx.invalid/t/"));
    EXPECT_EQ(p.file, QStringLiteral("bs"));
}

TEST(AddressTest, ALoginNeverReachesADisplayTextAndItsPasswordNeverTheQueue) {
    const struct {
        const char* address;
        const char* withoutLogin;
    } shown[] = {
        {"http://user:secret@example.com/path?q=1", "http://example.com/path?q=1"},
        {"https://u@host:8080", "https://host:8080"},
        {"ftp://a:b@c@host/x@y", "ftp://host/x@y"},
        {"user:secret@example.com/path", "example.com/path"},
        {"//user:secret@example.com/", "//example.com/"},
        {"http://example.com/mail@me", "http://example.com/mail@me"},
        {"example.com/?next=http://a:b@other/", "example.com/?next=http://a:b@other/"},
        {"/path@x", "/path@x"},
        {"", ""},
    };
    for (const auto& c : shown)
        EXPECT_EQ(WebAddress::withoutLogin(QString::fromLatin1(c.address)),
                  QString::fromLatin1(c.withoutLogin))
            << c.address;

    // The login as it is sent: the user name up to the first ":", both parts decoded.
    const struct {
        const char* userInfo;
        const char* user;
        const char* password;
    } logins[] = {
        {"bob:hunter2", "bob", "hunter2"},
        {"bob:p@ss:w", "bob", "p@ss:w"},
        {"j%C3%B6rg:a%3Ab", "j\xC3\xB6rg", "a:b"},
        {"bob", "bob", ""},
        {":secret", "", "secret"},
    };
    for (const auto& c : logins) {
        QString user, password;
        WebAddress::splitLogin(QString::fromLatin1(c.userInfo), user, password);
        EXPECT_EQ(user, QString::fromUtf8(c.user)) << c.userInfo;
        EXPECT_EQ(password, QString::fromUtf8(c.password)) << c.userInfo;
    }
}
