// The rules for a file that exists already, where the crawl writes: a page and a picture of a small site,
// each met by a file of the user's that was there before the crawl (dated as the server's file, older, or
// newer) or appeared while the crawl ran, or by nothing, under each of the four rules. What is on disk
// after the crawl, the row's note, and the requests each file cost.
#include "TransportTestSupport.h"

#include "common/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

enum class There { Before, Older, Newer, MidCrawl, None };

const char* thereName(There t) {
    switch (t) {
    case There::Before:
        return "there before, dated as the server's";
    case There::Older:
        return "there before, older";
    case There::Newer:
        return "there before, newer";
    case There::MidCrawl:
        return "put there mid-crawl";
    case There::None:
        return "none";
    }
    return "";
}

const QDateTime kServerDate(QDate(2020, 5, 1), QTime(10, 0, 0), Qt::UTC);
const QByteArray kServerDateText = "Fri, 01 May 2020 10:00:00 GMT";

QDateTime localDate(There t) {
    switch (t) {
    case There::Older:
        return kServerDate.addDays(-400);
    case There::Newer:
    case There::MidCrawl:
        return QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    default:
        return kServerDate;
    }
}

bool putFile(const QString& path, const QDateTime& date) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("the user's copy") != 15 || !f.flush()) return false;
    return f.setFileTime(date, QFileDevice::FileModificationTime);
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ExistingFileRules, TheUsersFileIsKeptWhereTheRuleSaysAndTheRowSaysWhy) {
    const QByteArray page = "<html><body><a href=\"pic.gif\">picture</a></body></html>";
    const QByteArray picture = "GIF89a the server's picture";
    const QString exists = "[" + Multilingua::kExists() + "]";
    const QString older = "[" + Multilingua::kOlder() + "]";
    for (const bool ofPage : {true, false}) {
        for (const There there : {There::Before, There::Older, There::Newer, There::MidCrawl, There::None}) {
            for (const int rule : {0, 1, 2, 3}) {
                SCOPED_TRACE(QStringLiteral("rule %1, %2, %3")
                                 .arg(rule)
                                 .arg(ofPage ? "page" : "picture")
                                 .arg(thereName(there))
                                 .toStdString());
                ScriptedHttpServer server;
                ASSERT_TRUE(server.start());
                // The file under test is held a moment at the server, so that one can appear meanwhile.
                const bool hold = there == There::MidCrawl;
                ScriptedHttpServer::Script pageScript;
                pageScript.headers = {{"Content-Type", "text/html"}, {"Last-Modified", kServerDateText}};
                pageScript.body = page;
                ScriptedHttpServer::Script pictureScript;
                pictureScript.headers = {{"Content-Type", "image/gif"}, {"Last-Modified", kServerDateText}};
                pictureScript.body = picture;
                for (ScriptedHttpServer::Script* s : {&pageScript, &pictureScript})
                    if (hold && (s == &pageScript) == ofPage) {
                        s->pieces = 2;
                        s->pieceDelayMs = 300;
                    }
                // The folder's names are read on the disk pool when the page asks: the page takes long
                // enough for them to be back before the picture is asked, however busy the machine.
                if (!ofPage && !hold) pageScript.pieceDelayMs = 250;
                server.route("/s/index.html", pageScript);
                server.route("/s/pic.gif", pictureScript);

                QTemporaryDir downloads;
                ASSERT_TRUE(downloads.isValid());
                const QString folder =
                    downloads.path() + QStringLiteral("/127.0.0.1_%1/s").arg(server.port());
                const QString name = ofPage ? QStringLiteral("index.html") : QStringLiteral("pic.gif");
                const QByteArray path = ofPage ? "/s/index.html" : "/s/pic.gif";
                const QString target = folder + u'/' + name;
                if (there != There::None && there != There::MidCrawl) {
                    ASSERT_TRUE(putFile(target, localDate(there)));
                }
                // The other file's folder exists either way.
                ASSERT_TRUE(QDir().mkpath(folder));

                TestQueueHost host;
                // The picture's row comes from the page's link, kept page or not.
                auto w = startUnderRule(host, server.url("/s/index.html"), downloads.path(), rule);
                bool put = false;
                ASSERT_TRUE(waitFor(
                    [&] {
                        if (hold && !put && server.hits(path) > 0) put = putFile(target, localDate(there));
                        return !w->isConnected && !w->isSavePending();
                    },
                    10000));
                if (hold) {
                    ASSERT_TRUE(put);
                }

                const int row = ofPage ? 0 : 1;
                const QByteArray served = ofPage ? page : picture;
                const bool keeps =
                    there != There::None && ((rule == 3) || (rule == 1 && there != There::Older));
                const QString note = rule == 3 ? exists : older;
                EXPECT_EQ(host.cell(row, 15), Multilingua::kDone());
                // A file written shows its type where a kept one shows the rule's note.
                if (keeps) {
                    EXPECT_EQ(host.cell(row, 3), note);
                    EXPECT_EQ(host.cell(row, 4), Multilingua::kSkipped());
                } else {
                    EXPECT_EQ(host.cell(row, 3), ofPage ? "text/html" : "image/gif");
                }
                if (rule == 2 && there != There::None) {
                    // Renamed: the user's file stays, the server's lies beside it.
                    EXPECT_EQ(contentOf(target), "the user's copy");
                    const QString renamed =
                        folder + u'/' +
                        (ofPage ? QStringLiteral("index #1.html") : QStringLiteral("pic #1.gif"));
                    EXPECT_EQ(contentOf(renamed), served);
                } else {
                    EXPECT_EQ(contentOf(target), keeps ? QByteArray("the user's copy") : served);
                }
                // No temporary file is left beside them.
                EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(),
                          rule == 2 && there != There::None ? 3 : 2);
                // The other file of the site is the server's, whatever happened to this one.
                EXPECT_EQ(
                    contentOf(folder + (ofPage ? QStringLiteral("/pic.gif") : QStringLiteral("/index.html"))),
                    ofPage ? picture : page);

                // Requests: the page is the crawl's first file in the folder, which is not read yet when it
                // starts: one GET, and its save decides. The picture's folder is read by then: a head where a
                // file lies there under a rule that may keep it, then the file if the rule lets it be
                // written.
                int requests = 1;
                if (!ofPage && (rule == 1 || rule == 3) && there != There::None && there != There::MidCrawl)
                    requests = rule == 1 && there == There::Older ? 2 : 1;
                EXPECT_EQ(server.hits(path), requests);
                QByteArrayList methods;
                for (const auto& r : server.requests())
                    if (r.path == path) methods << r.method;
                const bool headFirst =
                    !ofPage && (rule == 1 || rule == 3) && there != There::None && there != There::MidCrawl;
                EXPECT_EQ(methods.value(0), headFirst ? "HEAD" : "GET");
            }
        }
    }
}
