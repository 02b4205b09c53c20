// The built-in file-type map and the operations that build it.

#include "SettingsFixture.h"

#include <QSet>

namespace {

class FileTypeMapTest : public SettingsTest {
protected:
    // The first row whose MIME type is mime, as every search of the map takes it; 0 for none.
    int firstRowOf(const QString& mime) const {
        for (int r = 1; r <= app->etx_map.rowBound(); ++r)
            if (app->etx_map.at(r, 2) == mime) return r;
        return 0;
    }
    QStringList row(int r) const {
        QStringList cells;
        for (int c = 1; c <= 9; ++c)
            cells << app->etx_map.at(r, c);
        return cells;
    }
};

TEST_F(FileTypeMapTest, FactoryMapHasItsRowsInOrder) {
    setIconNumbers();
    app->Map_SetEntry("left over", "", "", "", "", "", "", "", 0);
    app->Map_Init();
    app->Map_Init();
    ASSERT_EQ(app->etx_map.rowBound(), 101);
    ASSERT_EQ(app->etx_map.colBound(), 9);

    EXPECT_EQ(row(1), QStringList({"Quicktime Movie File", "video/quicktime", ".mov", "mov", "MooV", "TVOD",
                                   "1", "0", "630"}));
    EXPECT_EQ(row(8), QStringList({"MPEG Movie File", "video/mpeg", ".mpeg", "mpeg", "MPG ", "TVOD", "1", "0",
                                   "630"}));
    EXPECT_EQ(row(14).at(8), "600");
    EXPECT_EQ(row(34),
              QStringList({"HTML File", "text/html", ".xml", "html", "TEXT", "ttxt", "1", "1", "610"}));
    EXPECT_EQ(row(48),
              QStringList({"Java Class", "text/plain", ".jar", "java", "ZIP ", "java", "1", "1", "620"}));
    EXPECT_EQ(row(49).at(8), "660");
    EXPECT_EQ(row(55),
              QStringList({"Rich Text File", "text/rtf", ".rtf", "rtf", "TEXT", "R*ch", "1", "0", "670"}));
    EXPECT_EQ(row(79).at(0), "Sibelius Music/Score File ");
    EXPECT_EQ(row(101), QStringList({"Dynamic Link Library", "application/octet-stream", ".dll", "dll", "",
                                     "", "1", "0", "640"}));

    QSet<QString> extensions;
    QMap<QString, int> perGroup;
    QList<int> parsed, withoutMime, withoutCodes;
    for (int r = 1; r <= 101; ++r) {
        extensions.insert(app->etx_map.at(r, 3));
        ++perGroup[app->etx_map.at(r, 9)];
        EXPECT_EQ(app->etx_map.at(r, 7), "1") << r;
        EXPECT_TRUE(app->etx_map.at(r, 3).startsWith('.')) << r;
        if (app->etx_map.at(r, 8) == "1") parsed << r;
        if (app->etx_map.at(r, 2).isEmpty()) withoutMime << r;
        if (app->etx_map.at(r, 5).isEmpty() && app->etx_map.at(r, 6).isEmpty()) withoutCodes << r;
        EXPECT_EQ(app->etx_map.at(r, 0), "");
    }
    for (int c = 0; c <= 9; ++c)
        EXPECT_EQ(app->etx_map.at(0, c), "");
    EXPECT_EQ(extensions.size(), 101);
    const QMap<QString, int> expectedGroups{{"600", 13}, {"610", 16}, {"620", 13}, {"630", 26}, {"640", 25},
                                            {"650", 3},  {"660", 1},  {"670", 2},  {"680", 2}};
    EXPECT_EQ(perGroup, expectedGroups);
    QList<int> expectedParsed;
    for (int r = 28; r <= 48; ++r)
        expectedParsed << r;
    expectedParsed << 76;
    EXPECT_EQ(parsed, expectedParsed);
    EXPECT_EQ(withoutMime, QList<int>({66, 76, 92, 93}));
    EXPECT_EQ(withoutCodes, QList<int>({12, 13, 28, 29, 30, 31, 32, 33, 39, 40, 41,
                                        42, 43, 44, 45, 53, 58, 59, 60, 61, 62, 101}));
}

// The crawl takes a saved file's extension from the first row of its MIME type.
TEST_F(FileTypeMapTest, FirstMatchingRowDecides) {
    app->Map_Init();
    const std::pair<const char*, const char*> cases[] = {
        {"text/html", ".htm"},        {"text/plain", ".js"},  {"application/octet-stream", ".exe"},
        {"application/zip", ".epub"}, {"video/mpeg", ".mpg"}, {"image/jpeg", ".jpg"},
    };
    for (const auto& [mime, ext] : cases) {
        const int r = firstRowOf(mime);
        ASSERT_GT(r, 0) << mime;
        EXPECT_EQ(app->etx_map.at(r, 3), ext) << mime;
    }
}

TEST_F(FileTypeMapTest, SetEntryAppendsOneRowUnchanged) {
    app->Map_SetEntry(" Desc ", "no-slash", "", "x", "", "", "yes", "2", 0);
    app->Map_SetEntry("B", "", "", "", "", "", "", "", -5);
    ASSERT_EQ(app->etx_map.rowBound(), 2);
    EXPECT_EQ(row(1), QStringList({" Desc ", "no-slash", "", "x", "", "", "yes", "2", "0"}));
    EXPECT_EQ(app->etx_map.at(2, 9), "-5");
    EXPECT_EQ(app->etx_map.at(0, 1), "");
}

} // namespace
