// Whole crawls driven through the window as a user drives it: the whole-site type chosen in the pop-up,
// a click into the address box, the address typed, Dump pressed on the toolbar; pausing, resuming and
// stopping with the toolbar and the menu shortcuts. Against nginx serving a generated site on 127.0.0.1.
#include "SiteCrawl.h"

#include "common/Texts.h"
#include "support/NginxServer.h"
#include "support/SiteGenerator.h"
#include "ui/main_window/QueueView.h"
#include "ui/main_window/Toolbar_Main.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QTest>

#include <iostream>

namespace {

// Saved paths are host first; a server on a port other than 80 has the folder "host_port".
QString hostFolder(const NginxServer& server) {
    return QStringLiteral("127.0.0.1_%1/").arg(server.port());
}

QString fileName(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool isPage(const QString& path) {
    return path.endsWith(QLatin1String(".html"));
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A site in nested folders whose pages link in every form the saved copy must be re-linked from:
// addresses with the page's own scheme, host and port, links from the site root into other folders,
// the root itself and folders (ending in "/"), in double quotes, single quotes and bare, in SRC, HREF
// and BACKGROUND, besides links that are relative already, fragments and mail addresses. Answers the
// number of files written.
int writeNestedSite(const QString& root, const QString& origin) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += QByteArray(600, '\x5a');
    // ORIGIN stands for the server's own "http://127.0.0.1:port".
    const QList<QPair<QString, QByteArray>> files = {
        {"index.html", R"(<html><head><title>Home</title>
<link rel="stylesheet" href="/css/site.css">
</head><body>
<img src="ORIGIN/img/logo.png" alt="logo">
<a href="docs/">Docs</a>
<a href="/docs/guide/step1.html">Step 1</a>
<a HREF='/docs/faq.html'>FAQ</a>
<a href="#top">Top</a> <a href="mailto:someone@example.invalid">Mail</a>
</body></html>
)"},
        {"docs/index.html", R"(<html><head><title>Docs</title></head><body>
<a href="/">Home</a>
<a href="/docs/guide/pics/">Pictures</a>
<img src='/img/logo.png'>
<a href="faq.html">FAQ</a>
</body></html>
)"},
        {"docs/faq.html", R"(<html><head><title>FAQ</title></head><body>
<img src=/img/photo.png>
<a href="../index.html">Home</a>
<a href="ORIGIN/docs/guide/step2.html">Step 2</a>
</body></html>
)"},
        {"docs/guide/step1.html", R"(<html><head><title>Step 1</title></head>
<body background="/img/bg.png">
<a href="/docs/guide/step2.html">Next</a>
<a href="/docs/guide/pics/">Pictures</a>
<a href="/docs/faq.html">FAQ</a>
<img src="/img/logo.png"> <img src="ORIGIN/img/photo.png">
<a href="/">Home</a> <a href="step2.html">Step 2</a>
<a href="../faq.html">FAQ again</a>
</body></html>
)"},
        {"docs/guide/step2.html", R"(<html><head><title>Step 2</title>
<link rel="stylesheet" href="/css/site.css"></head><body>
<a href="/docs/guide/step1.html">Back</a>
</body></html>
)"},
        {"docs/guide/pics/index.html", R"(<html><head><title>Pictures</title></head><body>
<img src="/img/photo.png"> <a href="../step1.html">Step 1</a>
</body></html>
)"},
        {"css/site.css", "body { margin: 0; }\n"},
        {"img/logo.png", png},
        {"img/photo.png", png + "photo"},
        {"img/bg.png", png + "background"},
    };
    const QByteArray o = origin.toLatin1();
    int written = 0;
    for (const auto& [path, bytes] : files) {
        if (writeFile(root + QLatin1Char('/') + path, QByteArray(bytes).replace("ORIGIN", o))) ++written;
    }
    return written;
}

} // namespace

// ---- The whole site, with the folder hierarchy and without -----------------------------------------

class WholeSiteTest : public SiteCrawlTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WholeSiteTest, TypedAddressAndDumpDownloadEveryFileOnce) {
    if (!NginxServer::isAvailable()) GTEST_SKIP() << "nginx is not installed";
    const bool hierarchy = GetParam();
    QTemporaryDir siteDir;
    ASSERT_TRUE(siteDir.isValid());
    const GeneratedSite site = SiteGenerator::write(siteDir.path(), 20);
    NginxServer server;
    ASSERT_TRUE(server.start(site.root)) << server.error().toStdString();
    const QString start = server.url(QStringLiteral("/index.html"));

    useSettings(hierarchy, true);
    Dlg_Harvelon* w = openActive();
    chooseWholeSite(w);
    ASSERT_EQ(w->Prefs_ExtractLinks(), 1);
    typeAddress(w, start);
    EXPECT_EQ(w->QMainWindow::windowTitle(), start);
    clickTool(w, w->ToolbarMain()->DumpButton);
    ASSERT_EQ(w->Crawl()->State(), CrawlState::Running);
    EXPECT_FALSE(w->CB_URL()->isEnabled());
    ASSERT_TRUE(waitUntilIdle(w)) << "the crawl ends";

    // Every file of the site once, where the setting puts it; resources as served, byte for byte.
    const QMap<QString, QByteArray> saved = savedFiles(downloads());
    QSet<QString> expected;
    for (const QString& file : site.files) {
        const QString path = hostFolder(server) + (hierarchy ? file : fileName(file));
        expected.insert(path);
        ASSERT_TRUE(saved.contains(path)) << path.toStdString();
        if (!isPage(file)) {
            EXPECT_EQ(saved.value(path), readFile(site.root + QLatin1Char('/') + file)) << path.toStdString();
        }
    }
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        EXPECT_TRUE(expected.contains(it.key())) << "not a file of the site: " << it.key().toStdString();
    EXPECT_EQ(saved.size(), site.files.size());
    // ... and each asked of the server once.
    QMap<QString, int> requests;
    for (const QString& line : server.requests())
        ++requests[line];
    for (auto it = requests.cbegin(); it != requests.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    EXPECT_EQ(requests.size(), site.files.size());

    // The re-linked pages: every link reaches its file, with the hierarchy and in the host's one folder
    // without it.
    const LinkCheck links = LinkCheck::run(downloads());
    std::cout << "[ links    ] hierarchy " << (hierarchy ? "on" : "off") << ": "
              << links.summary().toStdString() << std::endl;
    EXPECT_EQ(links.pages, 20);
    EXPECT_EQ(links.local, 20 * (3 + 4));
    EXPECT_EQ(links.resolved, links.local) << links.unresolved.join('\n').toStdString();

    // The window shows the finished crawl and is ready for the next one.
    QueueModel* queue = w->Crawl()->model();
    EXPECT_EQ(w->LB_Queue()->model()->rowCount(), queue->count());
    EXPECT_EQ(queue->count(), site.files.size());
    EXPECT_EQ(queue->doneCount(), queue->count());
    EXPECT_EQ(w->ST_DownloadCount()->text(), QStringLiteral("%1/%1").arg(site.files.size()));
    EXPECT_TRUE(w->ToolbarMain()->DumpButton->isEnabled());
    EXPECT_FALSE(w->ToolbarMain()->StopButton->isEnabled());
    EXPECT_TRUE(w->CB_URL()->isEnabled());
    EXPECT_EQ(w->CB_URL()->itemText(0), start);
}

INSTANTIATE_TEST_SUITE_P(Hierarchy, WholeSiteTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "On" : "Off");
                         });

// ---- Pause, resume and stop --------------------------------------------------------------------------

TEST_F(SiteCrawlTest, PauseResumeAndStopWithTheToolbarAndTheMenuShortcuts) {
    if (!NginxServer::isAvailable()) GTEST_SKIP() << "nginx is not installed";
    QTemporaryDir siteDir;
    ASSERT_TRUE(siteDir.isValid());
    const GeneratedSite site = SiteGenerator::write(siteDir.path(), 400);
    NginxServer server;
    ASSERT_TRUE(server.start(site.root)) << server.error().toStdString();

    useSettings(true, true);
    Dlg_Harvelon* w = openActive();
    ASSERT_EQ(QApplication::activeWindow(), w) << "shortcuts need the window in front";
    Toolbar_Main* bar = w->ToolbarMain();
    CrawlController* crawl = w->Crawl();
    chooseWholeSite(w);
    typeAddress(w, server.url(QStringLiteral("/index.html")));
    clickTool(w, bar->DumpButton);
    ASSERT_EQ(crawl->State(), CrawlState::Running);

    const QString resume = kStandardButtons::kResumeBtn();
    auto expectPaused = [&](const char* how) {
        ASSERT_EQ(crawl->State(), CrawlState::Paused) << how;
        EXPECT_EQ(bar->DumpButton->text(), resume) << how;
        EXPECT_TRUE(bar->DumpButton->isEnabled()) << how;
        EXPECT_FALSE(bar->PauseButton->isEnabled()) << how;
        EXPECT_TRUE(bar->StopButton->isEnabled()) << how;
        EXPECT_EQ(w->DumpDump()->text(), resume) << how;
        EXPECT_FALSE(w->DumpPause()->isEnabled()) << how;
        EXPECT_EQ(w->ST_GeneralStatus()->text(), kErrors::kStatus_DownloadPaused()) << how;
        EXPECT_FALSE(w->CB_URL()->isEnabled()) << how;
        // Paused means nothing more is fetched or saved (the temporary files of the transfers the pause
        // gave up may still be going).
        auto finishedFiles = [&] {
            QStringList names = savedFiles(downloads()).keys();
            names.removeIf([](const QString& f) { return f.endsWith(QLatin1String(".part")); });
            return names;
        };
        const qint64 dumped = crawl->TotalFilesDumped;
        const QStringList files = finishedFiles();
        QTest::qWait(300);
        EXPECT_EQ(crawl->TotalFilesDumped, dumped) << how;
        EXPECT_EQ(finishedFiles(), files) << how;
    };
    auto expectRunning = [&](const char* how) {
        ASSERT_EQ(crawl->State(), CrawlState::Running) << how;
        EXPECT_EQ(bar->DumpButton->text(), Multilingua::kDump()) << how;
        EXPECT_FALSE(bar->DumpButton->isEnabled()) << how;
        EXPECT_TRUE(bar->PauseButton->isEnabled()) << how;
        EXPECT_TRUE(bar->StopButton->isEnabled()) << how;
        EXPECT_EQ(w->DumpDump()->text(), kStandardButtons::kCancelBtn()) << how;
        EXPECT_TRUE(w->DumpPause()->isEnabled()) << how;
    };
    auto fetchSome = [&] {
        const qint64 from = crawl->TotalFilesDumped;
        ASSERT_TRUE(QTest::qWaitFor([&] { return crawl->TotalFilesDumped >= from + 30; }, 30000));
        ASSERT_EQ(crawl->State(), CrawlState::Running) << "the site is too small to pause in time";
    };

    fetchSome();
    pressCommand(w, Qt::Key_P); // Dump > Pause
    expectPaused("Pause item");
    clickTool(w, bar->DumpButton); // the toolbar's Resume
    expectRunning("Resume button");
    fetchSome();
    clickTool(w, bar->PauseButton);
    expectPaused("Pause button");
    pressCommand(w, Qt::Key_P); // Dump > Resume takes the key while paused
    expectRunning("Resume item");
    fetchSome();
    pressCommand(w, Qt::Key_Period); // Dump > Cancel
    ASSERT_EQ(crawl->State(), CrawlState::Idle);

    EXPECT_EQ(w->ST_GeneralStatus()->text(), kErrors::kStatus_DownloadCanceledByUser());
    EXPECT_EQ(bar->DumpButton->text(), Multilingua::kDump());
    EXPECT_TRUE(bar->DumpButton->isEnabled());
    EXPECT_FALSE(bar->PauseButton->isEnabled());
    EXPECT_FALSE(bar->StopButton->isEnabled());
    EXPECT_EQ(w->DumpDump()->text(), Multilingua::kDump());
    EXPECT_TRUE(w->CB_URL()->isEnabled());
    EXPECT_TRUE(w->CK_Auth()->isEnabled());

    // Nothing saved twice (a second save would have taken a new name), nothing changed, and one file
    // for each row that finished; the rest of the queue is marked cancelled.
    QueueModel* queue = crawl->model();
    queue->flush();
    // The temporary files of the cancelled transfers go on the disk pool, just after the crawl is idle,
    // where the saved pages' links are then settled (each page rewritten through a file beside it).
    auto temporaryFiles = [&] {
        QStringList left;
        for (const QString& f : savedFiles(downloads()).keys())
            if (f.endsWith(QLatin1String(".part"))) left << f;
        return left;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !crawl->SavedLinksFixing() && temporaryFiles().isEmpty(); }, 10000))
        << temporaryFiles().join(u' ').toStdString();
    int finished = 0, cancelled = 0;
    for (int row = 0; row < queue->count(); ++row) {
        if (queue->state(row) == QueueModel::RowState::Done) ++finished;
        if (queue->state(row) == QueueModel::RowState::Cancelled) ++cancelled;
    }
    const QMap<QString, QByteArray> saved = savedFiles(downloads());
    const QSet<QString> files(site.files.cbegin(), site.files.cend());
    for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
        const QString file = it.key().mid(hostFolder(server).size());
        ASSERT_TRUE(it.key().startsWith(hostFolder(server)) && files.contains(file)) << it.key().toStdString();
        if (!isPage(file)) {
            EXPECT_EQ(it.value(), readFile(site.root + QLatin1Char('/') + file)) << file.toStdString();
        }
    }
    EXPECT_EQ(saved.size(), finished);
    EXPECT_EQ(finished, crawl->TotalFilesDumped);
    EXPECT_GT(cancelled, 0);
    EXPECT_EQ(finished + cancelled, queue->count());
    EXPECT_LT(saved.size(), site.files.size());
}

// ---- A re-linked copy browsed offline ------------------------------------------------------------------

TEST_F(SiteCrawlTest, EveryLinkOfAReLinkedCopyReachesASavedFile) {
    if (!NginxServer::isAvailable()) GTEST_SKIP() << "nginx is not installed";
    QTemporaryDir siteDir;
    ASSERT_TRUE(siteDir.isValid());
    NginxServer server;
    ASSERT_TRUE(server.start(siteDir.path())) << server.error().toStdString();
    // The pages name the server's own origin, so they are written once its port is known.
    ASSERT_EQ(writeNestedSite(siteDir.path(), server.url(QString())), 10);

    // The root and "/index.html" are one file in the copy: the later save replaces the earlier one.
    useSettings(true, true, 0);
    Dlg_Harvelon* w = openActive();
    chooseWholeSite(w);
    typeAddress(w, server.url(QStringLiteral("/index.html")));
    clickTool(w, w->ToolbarMain()->DumpButton);
    ASSERT_TRUE(waitUntilIdle(w)) << "the crawl ends";

    const QMap<QString, QByteArray> saved = savedFiles(downloads());
    for (const char* file :
         {"index.html", "docs/index.html", "docs/faq.html", "docs/guide/step1.html", "docs/guide/step2.html",
          "docs/guide/pics/index.html", "css/site.css", "img/logo.png", "img/photo.png", "img/bg.png"})
        EXPECT_TRUE(saved.contains(hostFolder(server) + QLatin1String(file))) << file;
    EXPECT_EQ(saved.size(), 10);

    const LinkCheck links = LinkCheck::run(downloads());
    std::cout << "[ links    ] nested site, re-linked: " << links.summary().toStdString() << std::endl;
    EXPECT_EQ(links.pages, 6);
    EXPECT_EQ(links.local, 25);
    EXPECT_EQ(links.resolved, links.local) << links.unresolved.join('\n').toStdString();
    // The own origin is gone from every saved page.
    for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
        if (isPage(it.key())) {
            EXPECT_FALSE(it.value().contains(server.url(QString()).toLatin1())) << it.key().toStdString();
        }
    }
}
