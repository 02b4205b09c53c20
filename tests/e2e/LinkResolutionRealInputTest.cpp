// A site whose links use dot segments and character references, crawled from the window: the start
// address typed into the address box and Dump pressed in Web Site mode, then the saved files and the
// server's requests checked.
#include "RealInputSession.h"

#include "common/Texts.h"
#include "crawler/content/LinkScan.h"
#include "support/NginxServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

bool write(const QString& root, const QString& name, const QByteArray& content) {
    const QString path = root + u'/' + name;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

const QByteArray kDotsPage = "<html><head><title>dots</title></head><body>\n"
                             "<a href=\"sub/../w.html\">w</a>\n"
                             "<a href=\"deep/er/../../v.html\">v</a>\n"
                             "<a href=\"/dots/x/../y.html\">y</a>\n"
                             "<a href=\"m/%2e%2e/n.html\">n</a>\n"
                             "<a href=\"git-web&#45;&#45;browse.html\">g</a>\n"
                             "<a href=\"a&amp;b.html\">ab</a>\n"
                             "<a href=\"q.html?x=1&amp;y=2\">q</a>\n"
                             "<a href=\"page.html?next=/home\">p</a>\n"
                             "<img src=\"img/../pic.gif\">\n"
                             // Links that would lead out of the copy if written as they stand.
                             "<a href=\"http://../ext/page.html\">o1</a>\n"
                             "<a href=\"//../x.html\">o2</a>\n"
                             "<a href=\"http://%2e%2e/ext/page.html\">o3</a>\n"
                             "<a href=\"http://&#46;&#46;/ext/page.html\">o4</a>\n"
                             "<a href=\"%2e%2e/%2e%2e/%2e%2e/x.html\">o5</a>\n"
                             "<a href=\"&#46;&#46;/&#46;&#46;/x.html\">o6</a>\n"
                             "<a href=\"..\\..\\x.html\">o7</a>\n"
                             "</body></html>\n";

// The site: an index, a folder of pages reached through dot segments and character references, and a
// page that links to itself through its parent folder.
bool writeSite(const QString& root) {
    bool ok =
        write(root, QStringLiteral("index.html"),
              "<html><body><a href=\"dots/index.html\">d</a><a href=\"selfref/\">s</a></body></html>\n");
    ok = ok && write(root, QStringLiteral("dots/index.html"), kDotsPage);
    for (const char* name :
         {"w.html", "v.html", "y.html", "n.html", "git-web--browse.html", "a&b.html", "q.html", "page.html"})
        ok = ok && write(root, QStringLiteral("dots/") + QLatin1String(name),
                         QByteArray("<html><body>") + name + "</body></html>\n");
    ok = ok &&
         write(root, QStringLiteral("dots/pic.gif"), QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14));
    ok = ok && write(root, QStringLiteral("x.html"), "<html><body>x</body></html>\n");
    ok = ok && write(root, QStringLiteral("@nx.invalid/bs.html"), "<html><body>bs</body></html>\n");
    ok = ok && write(root, QStringLiteral("selfref/index.html"),
                     "<html><body><a href=\"/selfref/../selfref/\">again</a></body></html>\n");
    return ok;
}

} // namespace

using LinkResolutionRealInput = RealInputSession;

TEST_F(LinkResolutionRealInput, DotSegmentsAndCharacterReferencesFetchAndSaveWhatABrowserWould) {
    if (!NginxServer::isAvailable()) GTEST_SKIP() << "nginx is not installed";
    const QString root = QDir::cleanPath(downloadFolder() + QStringLiteral("/../served"));
    ASSERT_TRUE(writeSite(root));
    NginxServer server;
    ASSERT_TRUE(server.start(root)) << server.error().toStdString();
    settings()[QStringLiteral("Re-link=")] = QStringLiteral("1");
    settings()[QStringLiteral("RebuildHierarchy=")] = QStringLiteral("1");
    ASSERT_TRUE(launch());

    // Web Site mode, chosen with the mouse; the start address typed; Dump pressed.
    ASSERT_TRUE(clickControl(QStringLiteral("Canvas2")));
    ASSERT_TRUE(clickControl(Multilingua::kWebSite()));
    ASSERT_TRUE(
        waitFor([&] { return control(QStringLiteral("StaticText10"))->text == Multilingua::kWebSite(); },
                QStringLiteral("the web-site type")));
    const QString start = server.url(QStringLiteral("/index.html"));
    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(type(start));
    ASSERT_TRUE(waitFor([&] { return windowTitle() == start; }, QStringLiteral("the typed address")));
    ASSERT_TRUE(clickControl(QStringLiteral("DumpButton")));

    const QString host = QStringLiteral("127.0.0.1_") + QString::number(server.port());
    QStringList expected;
    for (const char* name : {"index.html", "dots/index.html", "dots/w.html", "dots/v.html", "dots/y.html",
                             "dots/n.html", "dots/git-web--browse.html", "dots/a&b.html", "dots/q.html",
                             "dots/page.html", "dots/pic.gif", "selfref/index.html", "x.html"})
        expected.append(host + u'/' + QLatin1String(name));
    expected.sort();
    ASSERT_TRUE(waitFor([&] { return savedFiles() == expected; }, QStringLiteral("the site saved"), 90000))
        << savedFiles().join(u' ').toStdString();
    ASSERT_TRUE(
        waitForControl(QStringLiteral("DumpButton"), [](const ScreenControl& c) { return c.enabled; }));
    screenshot(QStringLiteral("crawled"));
    EXPECT_EQ(savedFiles(), expected);

    // Each page was asked for once, by its own address, with its query as the browser sends it.
    const QStringList requests = server.requests();
    for (const char* line : {"GET /dots/w.html", "GET /dots/v.html", "GET /dots/y.html", "GET /dots/n.html",
                             "GET /dots/git-web--browse.html", "GET /dots/q.html?x=1&y=2",
                             "GET /dots/pic.gif", "GET /dots/page.html?next=/home", "GET /selfref/"})
        EXPECT_EQ(requests.count(QLatin1String(line)), 1) << line << "\n"
                                                          << requests.join(u'\n').toStdString();
    for (const QString& r : requests) {
        EXPECT_FALSE(r.contains(QLatin1String(".."))) << r.toStdString();
        EXPECT_FALSE(r.contains(QLatin1String("amp;"))) << r.toStdString();
    }

    // The saved page keeps an attribute's text where a browser reads it as the saved name already, and
    // a link through dot segments leads to the file saved from the address they resolve to.
    QFile saved(downloadFolder() + u'/' + host + QStringLiteral("/dots/index.html"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray page = saved.readAll();
    EXPECT_TRUE(page.contains("href=\"git-web&#45;&#45;browse.html\"")) << page.toStdString();
    EXPECT_TRUE(page.contains("href=\"a&amp;b.html\"")) << page.toStdString();
    EXPECT_TRUE(page.contains("href=\"y.html\"")) << page.toStdString();
    EXPECT_TRUE(page.contains("href=\"n.html\"")) << page.toStdString();
    // Every link of the saved page, resolved as a browser resolves it from the saved file, stays inside
    // the download folder: at a file saved there, or kept as the site wrote it.
    const QUrl savedAt = QUrl::fromLocalFile(saved.fileName());
    const QString inside = QDir::cleanPath(downloadFolder()) + u'/';
    int relative = 0;
    for (const LinkScan::Match& m : LinkScan::scan(page, LinkScan::All)) {
        QByteArray value = page.mid(m.valueStart, m.valueEnd - m.valueStart);
        // The attribute as the browser reads it: its character references decoded.
        value.replace("&#45;", "-").replace("&#46;", ".").replace("&amp;", "&");
        const QUrl link = QUrl::fromEncoded(value);
        if (!link.scheme().isEmpty() || value.startsWith("//")) continue; // absolute: checked below
        ++relative;
        const QString target = QDir::cleanPath(savedAt.resolved(link).toLocalFile());
        EXPECT_TRUE(target.startsWith(inside)) << value.toStdString() << " -> " << target.toStdString();
        EXPECT_TRUE(QFileInfo(target).isFile()) << value.toStdString() << " -> " << target.toStdString();
    }
    EXPECT_GE(relative, 10);
    // The links through dot segments in any writing lead to the one page they resolve to.
    EXPECT_EQ(page.count("href=\"../x.html\""), 3) << page.toStdString();
    for (const char* kept : {"http://../ext/page.html", "//../x.html", "http://%2e%2e/ext/page.html",
                             "http://&#46;&#46;/ext/page.html"})
        EXPECT_TRUE(page.contains(QByteArray("href=\"") + kept + '"')) << kept;

    // A start address whose fragment holds "@" and a host: the page is fetched from, and saved under,
    // the host that was asked.
    ASSERT_TRUE(QDir(downloadFolder()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(downloadFolder()));
    const QString tricky = QStringLiteral("http://127.0.0.1:%1#@nx.invalid/t/x").arg(server.port());
    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(chooseMenuItem(QStringLiteral("EditMenu"), QStringLiteral("EditSelectAllMenu")));
    ASSERT_TRUE(type(tricky));
    ASSERT_TRUE(waitFor([&] { return windowTitle() == tricky; }, QStringLiteral("the second address")));
    ASSERT_TRUE(clickControl(QStringLiteral("DumpButton")));
    ASSERT_TRUE(waitFor([&] { return savedFiles().contains(host + QStringLiteral("/index.html")); },
                        QStringLiteral("the index saved under the host asked"), 90000))
        << savedFiles().join(u' ').toStdString();
    ASSERT_TRUE(
        waitForControl(QStringLiteral("DumpButton"), [](const ScreenControl& c) { return c.enabled; }));
    for (const QString& f : savedFiles())
        EXPECT_TRUE(f.startsWith(host + u'/')) << f.toStdString();

    // A backslash typed before "@": a browser reads it as "/", so the host is the one before it, its port
    // kept, and "@nx.invalid" is part of the path.
    ASSERT_TRUE(QDir(downloadFolder()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(downloadFolder()));
    const QString slashed = QStringLiteral("http://127.0.0.1:%1\\@nx.invalid/bs.html").arg(server.port());
    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(chooseMenuItem(QStringLiteral("EditMenu"), QStringLiteral("EditSelectAllMenu")));
    ASSERT_TRUE(type(slashed));
    ASSERT_TRUE(waitFor([&] { return windowTitle() == slashed; }, QStringLiteral("the third address")));
    ASSERT_TRUE(clickControl(QStringLiteral("DumpButton")));
    ASSERT_TRUE(waitFor([&] { return savedFiles().contains(host + QStringLiteral("/@nx.invalid/bs.html")); },
                        QStringLiteral("the page saved from the host before the backslash"), 90000))
        << savedFiles().join(u' ').toStdString();
    EXPECT_EQ(server.requests().count(QStringLiteral("GET /@nx.invalid/bs.html")), 1)
        << server.requests().join(u'\n').toStdString();

    ASSERT_TRUE(quit());
}
