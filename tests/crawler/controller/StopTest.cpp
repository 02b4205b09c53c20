// Stop with every connection stuck in a transfer: the window's thread hands the aborts to the network
// threads and returns within one frame, and the transfers' temporary files are gone soon after.
#include "ControllerFixture.h"

#include "support/ScriptedHttpServer.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

TEST_F(ControllerTest, StopWithFifteenStuckTransfersTakesLessThanAFrame) {
    QTemporaryDir downloads;
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    // A page of files, each of which sends its head and then nothing more; more of them than twice the
    // connections, so that the crawl brings in every connection at once.
    QByteArray page = "<html><body>";
    for (int i = 0; i < 40; ++i)
        page += "<a href=\"f" + QByteArray::number(i) + ".bin\">f</a>";
    server.page("/index.html", page + "</body></html>");
    ScriptedHttpServer::Script stuck;
    stuck.headers = {{"Content-Type", "application/octet-stream"}};
    stuck.body = QByteArray(1024 * 1024, 'x');
    stuck.pieceDelayMs = 600000;
    for (int i = 0; i < 40; ++i)
        server.route("/f" + QByteArray::number(i) + ".bin", stuck);

    AppSettings& m = *RunSettings();
    m.Map_Init();
    m.Prefs_Download_Path = downloads.path();
    m.Prefs_LogTransactions = 0;
    m.Prefs_Connections = 15;
    m.Prefs_TimeOut = 60;
    controller->setWorkerFactory({});
    settingsChanged();
    start(server.url(QStringLiteral("/index.html")));
    const auto temporaryFiles = [&] {
        QStringList found;
        QDirIterator it(downloads.path(), {QStringLiteral(".harvelon-*")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    };
    // Every file's transfer is under way: its body has a temporary file waiting for bytes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return temporaryFiles().size() == 15; }, 20000))
        << temporaryFiles().size();

    QElapsedTimer clock;
    clock.start();
    controller->StopCommand();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    std::printf("Stop with 15 stuck transfers: %.2f ms on the window's thread\n", ms);
    RecordProperty("StopMs", QString::number(ms, 'f', 2).toStdString());
    EXPECT_LT(ms, 16.0);
    EXPECT_EQ(controller->State(), CrawlState::Idle);
    EXPECT_EQ(view.label(CrawlView::Label::ST_GeneralStatus), QStringLiteral("Download canceled by user."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return temporaryFiles().isEmpty(); }, 5000))
        << temporaryFiles().join(' ').toStdString();
}
