// Temporary files that a killed run left in the download folder go when a crawl starts there; the ones a
// crawl in another window is writing stay.
#include "ControllerFixture.h"

#include "crawler/worker/PartFileSweep.h"
#include "support/ScriptedHttpServer.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

class LeftTemporaryFilesTest : public ControllerTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(downloads.isValid());
        ASSERT_TRUE(server.start());
        ControllerTest::SetUp();
        AppSettings& m = *RunSettings();
        m.Map_Init();
        m.Prefs_Download_Path = downloads.path();
        m.Prefs_LogTransactions = 0;
        m.Prefs_Connections = 1;
        settingsChanged();
    }

    // Every file below the download folder whose name matches pattern, relative to it, sorted.
    QStringList filesBelow(const QString& pattern) const {
        QStringList found;
        QDirIterator it(downloads.path(), {pattern}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(downloads.path()).relativeFilePath(it.next());
        found.sort();
        return found;
    }
    void makeFile(const QString& relative) {
        const QString path = downloads.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("left");
    }

    QTemporaryDir downloads;
    ScriptedHttpServer server;
};

} // namespace

TEST_F(LeftTemporaryFilesTest, ACrawlStartRemovesLeftFilesButNotThoseAnotherWindowWrites) {
    // Another window's crawl, with real workers, is writing a slow file into the same download folder.
    ScriptedHttpServer::Script slow;
    slow.headers = {{"Content-Type", "application/octet-stream"}};
    slow.body = QByteArray(512 * 1024, 'b');
    slow.pieces = 10;
    slow.pieceDelayMs = 150;
    server.route("/slow.bin", slow);
    FakeView otherView;
    CrawlController other(&otherView, environment);
    other.Event_Opening();
    other.Event_Activated();
    otherView.address = server.url(QStringLiteral("/slow.bin"));
    other.Dump_Start();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return filesBelow(QStringLiteral(".harvelon-*.part")).size() == 1; }, 10000));
    // The other crawl's own sweep (queued before its transfer began) is long over by now.
    const QStringList written = filesBelow(QStringLiteral(".harvelon-*.part"));

    // What killed runs left, at any depth, beside files that only look alike.
    makeFile(QStringLiteral(".harvelon-a1B2c3.part"));
    makeFile(QStringLiteral("old.site/docs/img/.harvelon-Zz9yY8.part"));
    makeFile(QStringLiteral("keep.part"));
    makeFile(QStringLiteral(".harvelon-notes.txt"));
    makeFile(QStringLiteral(".harvelon-notes.part"));

    start(QStringLiteral("http://h.test/"));
    const QString expected = QStringLiteral(".harvelon-notes.part .harvelon-notes.txt ") + written[0] +
                             QStringLiteral(" keep.part");
    const auto listing = [&] { return filesBelow(QStringLiteral("*")).join(u' '); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return listing() == expected; }, 10000)) << listing().toStdString();

    // The other window's file is finished whole.
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.State() == CrawlState::Idle; }, 20000));
    const QStringList saved = filesBelow(QStringLiteral("slow.bin*"));
    ASSERT_EQ(saved.size(), 1);
    QFile file(downloads.filePath(saved[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == slow.body);
    // Only the user's own file of a similar name is left.
    EXPECT_EQ(filesBelow(QStringLiteral(".harvelon-*")).filter(QStringLiteral(".part")),
              QStringList{QStringLiteral(".harvelon-notes.part")});
}
