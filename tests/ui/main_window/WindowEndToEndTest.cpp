// A whole crawl driven through the window as a user drives it: the address typed into the box, the
// whole-site type chosen, Dump pressed; against nginx serving a generated site on 127.0.0.1.
#include "WindowFixture.h"

#include "common/Texts.h"
#include "support/NginxServer.h"
#include "support/SiteGenerator.h"
#include "ui/main_window/QueueView.h"
#include "ui/main_window/Toolbar_Main.h"

#include <QAction>
#include <QDirIterator>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QTest>

namespace {
QMap<QString, int> savedFiles(const QString& folder) {
    QMap<QString, int> names;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++names[it.fileName()];
    }
    return names;
}
} // namespace

TEST_F(WindowTest, TypedAddressAndDumpDownloadTheWholeSite) {
    if (!NginxServer::isAvailable()) GTEST_SKIP() << "nginx is not installed";
    QTemporaryDir siteDir, downloads;
    ASSERT_TRUE(siteDir.isValid() && downloads.isValid());
    const GeneratedSite site = SiteGenerator::write(siteDir.path(), 20);
    NginxServer server;
    ASSERT_TRUE(server.start(site.root)) << server.error().toStdString();

    Main& m = *App();
    const TextGrid map = m.etx_map;
    const qint64 handling = m.Prefs_FileHandling, hierarchy = m.Prefs_RebuildHierarchy,
                 connections = m.Prefs_Connections, timeOut = m.Prefs_TimeOut, bandwidth = m.Prefs_Bandwidth,
                 history = m.Prefs_HistoryMaximun, logs = m.Prefs_LogTransactions;
    // Put back what this test changes, however it ends.
    const std::shared_ptr<void> restore(nullptr, [=, &m](void*) {
        m.etx_map = map;
        m.Prefs_FileHandling = handling;
        m.Prefs_RebuildHierarchy = hierarchy;
        m.Prefs_Connections = connections;
        m.Prefs_TimeOut = timeOut;
        m.Prefs_Bandwidth = bandwidth;
        m.Prefs_HistoryMaximun = history;
        m.Prefs_LogTransactions = logs;
    });
    m.Map_Init();
    m.Prefs_Download_Path = downloads.path();
    m.Prefs_FileHandling = 2;
    m.Prefs_RebuildHierarchy = 1;
    m.Prefs_LogTransactions = 0;
    m.Prefs_Connections = 6;
    m.Prefs_TimeOut = 10;
    m.Prefs_Bandwidth = 20;
    m.Prefs_HistoryMaximun = 25;

    Dlg_Harvelon* w = open();
    w->show();
    w->Event_Activated();
    menuAnswer = [](QMenu& menu) { return menu.actions().at(0); };
    w->Canvas2_MouseDown(1, 1);
    ASSERT_EQ(w->Prefs_ExtractLinks(), 1);

    QTest::keyClicks(w->CB_URL()->lineEdit(), server.url(QStringLiteral("/index.html")));
    EXPECT_EQ(w->QMainWindow::windowTitle(), server.url(QStringLiteral("/index.html")));
    w->ToolbarMain()->DumpButton->trigger();
    ASSERT_EQ(w->Crawl()->State(), CrawlState::Running);
    EXPECT_FALSE(w->CB_URL()->isEnabled());

    // scripts/screenshot asks for a picture of the window in the middle of the crawl.
    const QString shot = qEnvironmentVariable("HV_SCREENSHOT");
    if (!shot.isEmpty()) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return w->Crawl()->TotalFilesDumped >= 8; }, 30000));
        w->grab().save(shot);
    }
    const bool ended = QTest::qWaitFor([&] { return w->Crawl()->State() == CrawlState::Idle; }, 60000);
    if (!ended) w->Crawl()->EndCrawlSilently();
    ASSERT_TRUE(ended) << "the crawl ends";

    const QMap<QString, int> saved = savedFiles(downloads.path());
    for (const QString& file : site.files) {
        const QString name = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
        EXPECT_EQ(saved.value(name), 1) << name.toStdString();
    }
    EXPECT_EQ(saved.size(), site.files.size());

    // The window shows the finished crawl and is ready for the next one.
    QueueModel* queue = w->Crawl()->model();
    queue->flush();
    EXPECT_EQ(w->LB_Queue()->model()->rowCount(), queue->count());
    EXPECT_EQ(queue->count(), site.files.size());
    EXPECT_TRUE(w->ToolbarMain()->DumpButton->isEnabled());
    EXPECT_FALSE(w->ToolbarMain()->StopButton->isEnabled());
    EXPECT_TRUE(w->CB_URL()->isEnabled());
    EXPECT_EQ(w->CB_URL()->itemText(0), server.url(QStringLiteral("/index.html")));
}
