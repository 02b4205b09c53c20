// Address splitting: an address in the parts a page's links are resolved against.
#include "crawler/content/PageLinks.h"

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
