// Whole crawls through the real workers against nginx on 127.0.0.1.
#include "ControllerFixture.h"

#include "support/NginxServer.h"
#include "support/SiteGenerator.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Every file below folder, by its name, with how often that name occurs.
QMap<QString, int> savedFiles(const QString& folder) {
    QMap<QString, int> names;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++names[it.fileName()];
    }
    return names;
}

// Writes bytes to path, making its folders.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}
} // namespace

class EndToEndTest : public ControllerTest {
protected:
    void SetUp() override {
        if (!NginxServer::isAvailable()) GTEST_SKIP() << "nginx is not installed";
        ASSERT_TRUE(siteDir.isValid() && downloads.isValid());
        site = SiteGenerator::write(siteDir.path(), 30);
        ASSERT_TRUE(server.start(site.root)) << server.error().toStdString();
        ControllerTest::SetUp();
        AppSettings& m = *RunSettings();
        m.Map_Init();
        m.Prefs_Download_Path = downloads.path();
        // A file saved twice would show up renamed next to the first copy.
        m.Prefs_FileHandling = 2;
        m.Prefs_RebuildHierarchy = 1;
        m.Prefs_LogTransactions = 0;
        m.Prefs_Connections = 6;
        m.Prefs_TimeOut = 10;
        m.Prefs_Bandwidth = 20;
        controller->setWorkerFactory({});
        settingsChanged();
    }
    void TearDown() override {
        if (controller) controller->EndCrawlSilently();
        ControllerTest::TearDown();
        server.stop();
    }
    bool waitForIdle(int ms = 60000) {
        return QTest::qWaitFor([&] { return controller->State() == CrawlState::Idle; }, ms);
    }

    QTemporaryDir siteDir;
    QTemporaryDir downloads;
    GeneratedSite site;
    NginxServer server;
};

TEST_F(EndToEndTest, PausedAndResumedCrawlSavesEveryFileOnce) {
    start(server.url(QStringLiteral("/index.html")));
    ASSERT_EQ(controller->State(), CrawlState::Running);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->TotalFilesDumped >= 15; }, 30000));
    controller->Dump_Pause();
    ASSERT_EQ(controller->State(), CrawlState::Paused);
    for (int s = 0; s < controller->HTTPSocket.size(); ++s)
        EXPECT_EQ(controller->HTTPSocket[s], nullptr);
    // Requests cut off by the pause reach the server's log a moment later; after that nothing more comes.
    const qint64 filesAtPause = controller->TotalFilesDumped;
    QTest::qWait(300);
    const int requestsAtPause = int(server.requests().size());
    QTest::qWait(300);
    EXPECT_EQ(server.requests().size(), requestsAtPause) << "nothing is fetched while paused";
    EXPECT_EQ(controller->TotalFilesDumped, filesAtPause);

    controller->Dump_Start();
    ASSERT_EQ(controller->State(), CrawlState::Running);
    ASSERT_TRUE(waitForIdle()) << "the resumed crawl ends";

    const QMap<QString, int> saved = savedFiles(downloads.path());
    for (const QString& file : site.files) {
        const QString name = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
        EXPECT_EQ(saved.value(name), 1) << name.toStdString();
    }
    EXPECT_EQ(saved.size(), site.files.size()) << "no renamed second copies";
    for (int r = 0; r < q().count(); ++r)
        EXPECT_TRUE(q().isDone(r)) << r << " " << q().cell(r, 1).toStdString();
    EXPECT_EQ(controller->TotalFilesDumped, q().count());
    // The end message counts the files on disk.
    EXPECT_EQ(view.label(CrawlView::Label::ST_GeneralStatus),
              QStringLiteral("Web site download complete. %1 file(s) dumped!").arg(saved.size()));
    EXPECT_EQ(view.beeps, 1);
    EXPECT_FALSE(controller->ActivityHeld());
}

TEST_F(EndToEndTest, CancelledCrawlMarksTheRestCancelled) {
    start(server.url(QStringLiteral("/index.html")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->TotalFilesDumped >= 10; }, 30000));
    controller->StopCommand();
    EXPECT_EQ(controller->State(), CrawlState::Idle);
    int cancelled = 0;
    for (int r = 0; r < q().count(); ++r) {
        if (q().isDone(r)) continue;
        EXPECT_EQ(q().cell(r, 15), QStringLiteral("Cancelled")) << r;
        EXPECT_EQ(q().cell(r, 4), QStringLiteral("Cancelled")) << r;
        ++cancelled;
    }
    EXPECT_GT(cancelled, 0);
    const int rows = q().count();
    QTest::qWait(300);
    const int requests = int(server.requests().size());
    QTest::qWait(300);
    EXPECT_EQ(server.requests().size(), requests) << "no worker goes on after the cancel";
    EXPECT_EQ(q().count(), rows);
    EXPECT_EQ(view.label(CrawlView::Label::ST_GeneralStatus), QStringLiteral("Download canceled by user."));
}

TEST_F(EndToEndTest, EachAddressOnceWhateverFormItIsWrittenIn) {
    // A small site of its own in the folder forms/, beside the generated one (which it never links). Its
    // pages write their addresses in several forms: dot segments, and "//127.0.0.1:port/..." (the own
    // host without a scheme).
    const QString root = siteDir.path() + QStringLiteral("/forms");
    const QByteArray own = "//127.0.0.1:" + QByteArray::number(server.port()) + "/forms";
    const QByteArray withScheme = "http:" + own;
    writeFile(root + QStringLiteral("/index.html"),
              "<html><body><a href=\"./\">1</a><a href=\"/forms/./\">2</a><a href=\"/forms/a/./\">3</a>"
              "<a href=\"" +
                  withScheme + "/a/b/../\">4</a><a href=\"" + own +
                  "/a/page.html\">5</a>"
                  "<a href=\"" +
                  own + "/./\">6</a><img src=\"" + own + "/img/x.gif\"></body></html>");
    // Reached as /forms/a/./, this page's relative links would lie one level deeper again, on and on, if
    // the forms were new addresses.
    writeFile(root + QStringLiteral("/a/index.html"),
              "<html><body><a href=\"./\">1</a><a href=\"./page.html\">2</a><a href=\"" + own +
                  "/\">3</a><a href=\"" + withScheme + "/a/./b/../\">4</a></body></html>");
    writeFile(root + QStringLiteral("/a/page.html"),
              "<html><body><a href=\"./\">1</a><a href=\"/forms/\">2</a></body></html>");
    writeFile(root + QStringLiteral("/img/x.gif"), "GIF89a");

    start(server.url(QStringLiteral("/forms/")));
    ASSERT_TRUE(waitForIdle());

    // The start page, the picture, the folder a/ (its dot segments resolved) and its page.
    QStringList addresses;
    for (int r = 0; r < q().count(); ++r) {
        addresses.append(q().cell(r, QueueColumn::Address));
        EXPECT_TRUE(q().isDone(r)) << q().cell(r, QueueColumn::Address).toStdString();
    }
    EXPECT_EQ(addresses, QStringList({server.url(QStringLiteral("/forms/")),
                                      server.url(QStringLiteral("/forms/img/x.gif")),
                                      server.url(QStringLiteral("/forms/a/")),
                                      server.url(QStringLiteral("/forms/a/page.html"))}));
    EXPECT_EQ(server.requests().filter(QStringLiteral("/forms/img/x.gif")).size(), 1);
    EXPECT_TRUE(server.requests().filter(QStringLiteral("/127.0.0.1")).isEmpty());

    // One copy of each file: no second start page beside the first.
    QStringList saved;
    QDirIterator it(downloads.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        saved.append(QDir(downloads.path()).relativeFilePath(it.next()));
    EXPECT_EQ(saved.filter(QStringLiteral("#")), QStringList()) << saved.join(u' ').toStdString();
    EXPECT_EQ(saved.size(), 4) << saved.join(u' ').toStdString();
}
