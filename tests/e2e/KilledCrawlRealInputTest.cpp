// A crawl killed while it writes a file (a crash, a user's kill -9): the next launch comes up although the
// killed one never said goodbye, and a crawl into the same folder takes its left temporary file away and
// saves the file whole.
#include "RealInputSession.h"

#include "support/ScriptedHttpServer.h"

#include <QFileInfo>

namespace {

class KilledCrawlRealInput : public RealInputSession {
protected:
    QStringList partFiles() const { return savedFiles().filter(QStringLiteral(".part")); }
    // The size of the saved big file, or -1 while there is none.
    qint64 bigFileSize() const {
        for (const QString& f : savedFiles())
            if (QFileInfo(f).fileName().startsWith(QLatin1String("big")) &&
                !f.endsWith(QLatin1String(".part")))
                return QFileInfo(downloadFolder() + u'/' + f).size();
        return -1;
    }
};

TEST_F(KilledCrawlRealInput, TheNextCrawlRemovesTheLeftTemporaryFileAndSavesWhole) {
    constexpr qint64 kBytes = 256 * 1024;
    const QString start = serveSlowSite(0, 1);
    ASSERT_FALSE(start.isEmpty());
    ScriptedHttpServer::Script slow;
    slow.headers = {{"Content-Type", "application/octet-stream"}};
    slow.body = QByteArray(kBytes, 'k');
    slow.pieces = 16;
    slow.pieceDelayMs = 400;
    scripted()->route("/big.bin", slow);
    scripted()->page("/", "<html><body><a href=\"/big.bin\">big</a></body></html>\n");

    ASSERT_TRUE(launch());
    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(type(start));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(
        waitFor([&] { return !partFiles().isEmpty(); }, QStringLiteral("the big file being written")));
    killApplication();
    ASSERT_FALSE(running());
    const QStringList left = partFiles();
    ASSERT_EQ(left.size(), 1) << left.join(u' ').toStdString();
    EXPECT_EQ(bigFileSize(), -1);

    // The killed process left its hand-over socket behind: the new one must still come up on its own.
    ASSERT_TRUE(relaunch());
    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(type(start));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitFor([&] { return bigFileSize() == kBytes && partFiles().isEmpty(); },
                        QStringLiteral("the big file saved whole and no temporary file left")))
        << savedFiles().join(u' ').toStdString();
    screenshot(QStringLiteral("after-kill"));
    ASSERT_TRUE(quit());
    EXPECT_TRUE(partFiles().isEmpty());
}

} // namespace
