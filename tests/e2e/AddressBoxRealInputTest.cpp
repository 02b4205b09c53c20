// Starting a crawl from the keyboard, with real key presses in the address box.
#include "RealInputSession.h"

#include <QDir>

namespace {

bool idle(const std::optional<ScreenControl>& dump) {
    return dump && dump->enabled;
}

} // namespace

using AddressBoxRealInput = RealInputSession;

TEST_F(AddressBoxRealInput, ReturnAndEnterInTheBoxStartTheCrawl) {
    const QString start = serveSite(5);
    ASSERT_FALSE(start.isEmpty());
    ASSERT_TRUE(launch());
    // The transfer library comes in with the first crawl, not at launch.
    EXPECT_FALSE(applicationMaps(QStringLiteral("libcurl"))) << "the transfer library is mapped at launch";

    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(type(start));
    ASSERT_TRUE(waitFor([&] { return windowTitle() == start; }, QStringLiteral("the title to follow the box")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitFor([&] { return savedPages(savedFiles()) == 5; }, QStringLiteral("five pages saved")));
    ASSERT_TRUE(waitForControl(QStringLiteral("DumpButton"), [](const ScreenControl& c) { return c.enabled; }));
    EXPECT_TRUE(control(QStringLiteral("ST_GeneralStatus"))->text.startsWith(QLatin1String("Web site download complete.")));
    EXPECT_TRUE(applicationMaps(QStringLiteral("libcurl")));

    // Enter on the keypad starts the same crawl again.
    ASSERT_TRUE(QDir(downloadFolder()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(downloadFolder()));
    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(key(QStringLiteral("KP_Enter")));
    ASSERT_TRUE(waitFor([&] { return savedPages(savedFiles()) == 5; }, QStringLiteral("five pages saved again")));
    ASSERT_TRUE(waitFor([&] { return idle(control(QStringLiteral("DumpButton"))); }, QStringLiteral("the crawl's end")));
    screenshot(QStringLiteral("crawled"));

    ASSERT_TRUE(quit());
    EXPECT_EQ(settingsValues(QStringLiteral("/URLHistory=")), QStringList{start});
}
