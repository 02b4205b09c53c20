// The worker's file-type tables follow its file-type map as it changes, for link discovery and for saving.
// (What discovery finds over many generated pages and settings is recorded in the content room's
// LinkRecordTest.)
#include "LinkTestSupport.h"

#include <QFileInfo>

namespace {

class FileTypeTablesTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        setWebMap(*worker);
    }

    // Every row the start page queued, one line each.
    QString discover(const QByteArray& page) {
        host.rows.resize(1);
        host.seenUrls.clear();
        worker->QueueIndex = 0;
        Content::admitPage(*worker, page);
        QString lines;
        for (qsizetype r = 1; r < host.rows.size(); ++r)
            lines += host.cell(r, 1) + u'|' + host.rows[r].tag + u'|' + host.cell(r, 9) + u'|' +
                     host.cell(r, QueueColumn::Depth) + u'\n';
        return lines;
    }
};

} // namespace

TEST_F(FileTypeTablesTest, TypeTablesFollowTheMap) {
    const QByteArray page = "<img src=\"a.gif\"><a href=\"b.html\">b</a>";
    EXPECT_EQ(discover(page), QStringLiteral("http://h.test/a/b/a.gif|a.gif|0|1\n"
                                             "http://h.test/a/b/b.html|b.html|0|1\n"));

    // A changed map given without Init: the next page already follows it.
    editSettings(*worker, [](CrawlSettings& prefs) { prefs.Prefs_etx_map.set(3, 7, QStringLiteral("0")); });
    EXPECT_EQ(discover(page), QStringLiteral("http://h.test/a/b/b.html|b.html|0|1\n"));

    // A new settings copy taken in: the map of the copy counts, from its first page.
    setMap(*worker, {{"image/gif", ".gif", "gif", "1", "0"}});
    worker->Init();
    EXPECT_EQ(discover(page), QStringLiteral("http://h.test/a/b/a.gif|a.gif|0|1\n"));

    // A map too narrow to read is reported by the link pass, as before any table was kept.
    editSettings(*worker, [](CrawlSettings& prefs) { prefs.Prefs_etx_map.redim(1, 5); });
    worker->Init();
    EXPECT_EQ(discover(page), QString());
    EXPECT_FALSE(errorLines().isEmpty());
}

TEST_F(FileTypeTablesTest, SavingFollowsTheMapAsItChanges) {
    setMap(*worker, {{"image/gif", ".gif", "gif", "1", "0"}, {"text/html", ".html", "html", "1", "1"}});
    worker->Init();
    // Whether the file landed where the worker says it saved it.
    const auto save = [&](const char* url, const char* type) {
        worker->LastSavedFile.clear();
        worker->Link_Save(QString::fromLatin1(url), "x", QString::fromLatin1(type), QString(), true);
        return !worker->LastSavedFile.isEmpty() && QFileInfo::exists(worker->LastSavedFile);
    };
    ASSERT_TRUE(save("h.test/a", "image/gif"));
    EXPECT_TRUE(worker->LastSavedFile.endsWith(QStringLiteral("/h.test/a.gif")));

    // The type's extension changed (a new value, without Init): the next file takes the new one.
    editSettings(*worker,
                 [](CrawlSettings& prefs) { prefs.Prefs_etx_map.set(1, 3, QStringLiteral(".giff")); });
    ASSERT_TRUE(save("h.test/b", "IMAGE/GIF"));
    EXPECT_TRUE(worker->LastSavedFile.endsWith(QStringLiteral("/h.test/b.giff")));

    // The type's row no longer saved, the other row still saved.
    editSettings(*worker, [](CrawlSettings& prefs) { prefs.Prefs_etx_map.set(1, 7, QStringLiteral("0")); });
    EXPECT_FALSE(save("h.test/c", "image/gif"));
    EXPECT_FALSE(QFileInfo::exists(path("dl") + QStringLiteral("/h.test/c.giff")));
    EXPECT_TRUE(save("h.test/d.html", "text/html"));
}
