// The crawl's settings value as built from the application's settings: renamed and derived fields, the
// limits a hand-edited settings file must not pass, and tables the crawl never shares with the settings.
#include "crawler/worker/CrawlSettings.h"
#include "support/TestRun.h"

#include <gtest/gtest.h>

#include <functional>

// Each case sets one application setting, builds the crawl's value from it and reads back one
// field. Out-of-range input is never refused: it is replaced by a value the crawl can use, so the
// builder has no failure to report.
TEST(CrawlSettings, BuilderHoldsEachSettingWithinWhatACrawlCanWorkWith) {
    struct Case {
        const char* name;
        qint64 given;
        std::function<void(AppSettings&, qint64)> set;
        std::function<qint64(const CrawlSettings&)> get;
        qint64 want;
    };
    // These setters pair with the getters below. The two sides differ in name or meaning for some
    // settings, so a case names both.
    const auto connections = [](AppSettings& m, qint64 v) { m.Prefs_Connections = v; };
    const auto timeOut = [](AppSettings& m, qint64 v) { m.Prefs_TimeOut = v; };
    const auto depth = [](AppSettings& m, qint64 v) { m.Prefs_DephLevel = v; };
    const auto bandwidth = [](AppSettings& m, qint64 v) { m.Prefs_Bandwidth = v; };
    const auto port = [](AppSettings& m, qint64 v) { m.Prefs_ProxyPort = v; };
    const auto history = [](AppSettings& m, qint64 v) { m.Prefs_HistoryMaximun = v; };
    const auto highestWorker = [](const CrawlSettings& s) { return s.Prefs_Connections; };
    const auto seconds = [](const CrawlSettings& s) { return s.Prefs_TimeOut; };
    const auto levels = [](const CrawlSettings& s) { return s.Prefs_DepthLevel; };
    const auto period = [](const CrawlSettings& s) { return s.Prefs_Bandwidth; };
    const auto proxyPort = [](const CrawlSettings& s) { return s.Prefs_ProxyPort; };
    const auto entries = [](const CrawlSettings& s) { return s.Prefs_HistoryMaximun; };
    // Connections are a count, but the crawl holds the highest worker number, counted from 0: 15
    // gives 14, 1 gives 0, and 400 is first held to 15 and so also gives 14. Zero is not treated
    // alike everywhere: for depth it becomes 500 and for history 25, while the time-out and the
    // dispatch period rise to 1 and the proxy port may stay 0.
    const Case cases[] = {
        {"one connection", 1, connections, highestWorker, 0},
        {"fifteen connections", 15, connections, highestWorker, 14},
        {"no connection", 0, connections, highestWorker, 0},
        {"negative connections", -3, connections, highestWorker, 0},
        {"hundreds of connections", 400, connections, highestWorker, 14},
        {"time-out", 30, timeOut, seconds, 30},
        {"no time-out", 0, timeOut, seconds, 1},
        {"negative time-out", -1, timeOut, seconds, 1},
        {"depth 0 is no limit", 0, depth, levels, 500},
        {"depth", 3, depth, levels, 3},
        {"dispatch period", 250, bandwidth, period, 250},
        {"no dispatch period", 0, bandwidth, period, 1},
        {"negative dispatch period", -20, bandwidth, period, 1},
        {"proxy port", 8080, port, proxyPort, 8080},
        {"negative proxy port", -1, port, proxyPort, 0},
        {"proxy port past the last", 70000, port, proxyPort, 65535},
        {"history length", 10, history, entries, 10},
        {"no history length", 0, history, entries, 25},
    };
    for (const Case& c : cases) {
        // Fresh settings for each case keep an earlier case's value from affecting the next.
        AppSettings m;
        c.set(m, c.given);
        EXPECT_EQ(c.get(CrawlSettings::FromApplication(m)), c.want) << c.name;
    }
}

TEST(CrawlSettings, BuilderRenamesDerivesAndCopiesTables) {
    AppSettings m;
    m.Prefs_LogURLs = 1;
    m.Prefs_External_Links = 2;
    // One setting feeds two fields of the crawl: 3 must give both a HEAD before the GET and saving
    // of the file, checked below as separate values.
    m.Prefs_FileHandling = 3;
    m.Prefs_ExtractLinks = 0;
    m.Prefs_UserID = QStringLiteral("ann");
    m.Prefs_ProxyPassword = QStringLiteral("secret");
    m.Folder_Links = QStringLiteral("/logs/Links");
    // A map narrower than its nine columns (a hand-edited file): the crawl's copy has all nine.
    m.etx_map = TextGrid(1, 4);
    // Cells count from 1, so this is the third of the four columns given; it must keep its place
    // when the copy is widened.
    m.etx_map.set(1, 3, QStringLiteral(".png"));
    m.Prefs_URL_Skip = TextGrid(1, 3);
    m.Prefs_URL_Skip.set(1, 2, QStringLiteral("ads"));
    const CrawlSettings s = CrawlSettings::FromApplication(m);
    EXPECT_EQ(s.Prefs_LogLinks, 1);
    EXPECT_EQ(s.Prefs_AllowExternalURL, 2);
    EXPECT_EQ(s.Prefs_HeadBeforeGet, 1);
    EXPECT_TRUE(s.Prefs_SaveFile);
    EXPECT_EQ(s.Prefs_ExtractLinks, 0);
    EXPECT_FALSE(s.Prefs_Auth) << "the site login is the window's own choice";
    EXPECT_EQ(s.Prefs_UserID, QStringLiteral("ann"));
    EXPECT_EQ(s.Prefs_ProxyPassword, QStringLiteral("secret"));
    EXPECT_EQ(s.Folder_Links, QStringLiteral("/logs/Links"));
    EXPECT_EQ(s.Prefs_etx_map.colBound(), 9);
    EXPECT_EQ(s.Prefs_etx_map.at(1, 3), QStringLiteral(".png"));
    // Column 9 exists only in the widened copy and must read as empty text, so code that reads a
    // late column needs no check of the width.
    EXPECT_EQ(s.Prefs_etx_map.at(1, 9), QString());
    EXPECT_EQ(s.Prefs_URL_Skip.at(1, 2), QStringLiteral("ads"));
    // Later edits of the settings do not reach a value already built.
    m.etx_map.set(1, 3, QStringLiteral(".gif"));
    EXPECT_EQ(s.Prefs_etx_map.at(1, 3), QStringLiteral(".png"));
}

// The feed is given a function rather than a value, and the captured variable stands for settings
// that change while the feed lives.
TEST(CrawlSettings, TheFeedGivesTheSettingsAsTheyAreNowAndOneValueToEveryListener) {
    qint64 timeOut = 5;
    CrawlSettingsFeed feed([&] {
        CrawlSettings s;
        s.Prefs_TimeOut = timeOut;
        return s;
    });
    EXPECT_EQ(feed.current()->Prefs_TimeOut, 5);
    std::shared_ptr<const CrawlSettings> first, second;
    QObject::connect(&feed, &CrawlSettingsFeed::changed, [&](const auto& s) { first = s; });
    QObject::connect(&feed, &CrawlSettingsFeed::changed, [&](const auto& s) { second = s; });
    // The change alone tells nobody; listeners hear of it through the call that follows, which
    // must build the value anew to deliver 9 instead of the 5 read earlier.
    timeOut = 9;
    feed.notifyChanged();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Prefs_TimeOut, 9);
    // This compares the shared pointers, not the contents: both listeners must hold the same
    // object, so two equal copies would fail.
    EXPECT_EQ(first, second);
}
