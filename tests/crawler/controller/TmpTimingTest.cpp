/*
 * Times bulk work on 100,000 rows and prints the milliseconds without setting any limit on them.
 * The first test drives one crawl through start, results, progress and stop, so each figure
 * depends on the rows and state left by the phases before it. The second fills a bare queue model,
 * with no controller involved.
 */
#include "ControllerFixture.h"
#include <QElapsedTimer>
TEST_F(ControllerTest, TmpTiming) {
    App()->Map_Init();
    App()->Prefs_CreateFolders();
    QElapsedTimer t; t.start();
    start(QStringLiteral("http://h/p[1-100000].html"));
    qint64 a = t.elapsed();
    // The bracketed range must have become one row per number, since the results loop addresses
    // rows 0 to 99999.
    ASSERT_EQ(q().count(), 100000);
    t.restart();
    for (int i = 0; i < 100000; ++i) h().Send_FileDownloadDone(i, "text/html", QString("p%1.html").arg(i), 1000);
    qint64 b = t.elapsed();
    t.restart();
    for (int i = 0; i < 100000; ++i) h().Send_UpdateProgress(QString("[01] Receiving: h/p%1.html").arg(i));
    qint64 c = t.elapsed();
    t.restart();
    controller->StopCommand();
    qint64 d = t.elapsed();
    printf("start %lld ms, results %lld ms, progress %lld ms, stop %lld ms\n", a, b, c, d);
}
TEST(TmpModel, Append) {
    QueueModel model;
    QElapsedTimer t; t.start();
    for (int i = 0; i < 100000; ++i) model.appendRow();
    qint64 a = t.elapsed(); t.restart();
    for (int i = 0; i < 100000; ++i) { model.setCell(i, 1, QStringLiteral("http://h/x")); model.setCell(i,2,QStringLiteral("http://h/x")); model.setCell(i,4,QStringLiteral("Queued...")); }
    qint64 b = t.elapsed(); t.restart();
    printf("append %lld ms, cells %lld ms\n", a, b);
}
