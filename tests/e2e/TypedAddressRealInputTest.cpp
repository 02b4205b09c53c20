// What the user typed into the address box is what a crawl starts from, even when the typed address
// begins an address of the history: the history's matches are offered in a list under the box, never
// filled into it.
#include "RealInputSession.h"

class TypedAddressRealInput : public RealInputSession {
protected:
    // Types the site's address, which begins an address of the history, and starts the crawl with the
    // key chord, or with the Dump button when there is none.
    void crawlTypedAddress(const QString& chord);
};

void TypedAddressRealInput::crawlTypedAddress(const QString& chord) {
    const QString start = serveSite(5);
    ASSERT_FALSE(start.isEmpty());
    // Longer than the typed address and beginning with it: the page does not exist.
    const QString missing = start + QStringLiteral("nope.html");
    extraSettingsLines() << QStringLiteral("/URLHistory=\t") + missing;
    ASSERT_TRUE(launch());

    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(type(start));
    const std::optional<ScreenControl> box = control(QStringLiteral("CB_URL"));
    ASSERT_TRUE(box);
    const std::optional<ScreenControl> matches = waitForControl(QStringLiteral("AddressMatches"));
    EXPECT_TRUE(matches) << "the history's match is not offered";
    if (matches) {
        EXPECT_GT(matches->rect.top(), box->rect.center().y()) << "the matches are not under the box";
    }
    screenshot(QStringLiteral("offered"));
    EXPECT_EQ(box->text, start) << "the box holds more than was typed";
    EXPECT_EQ(windowTitle(), start);

    if (!chord.isEmpty()) {
        ASSERT_TRUE(key(chord));
    } else {
        ASSERT_TRUE(clickControl(QStringLiteral("DumpButton")));
    }
    ASSERT_TRUE(waitFor([&] { return savedPages(savedFiles()) == 5; },
                        QStringLiteral("the typed site's five pages")));
    ASSERT_TRUE(
        waitForControl(QStringLiteral("DumpButton"), [](const ScreenControl& c) { return c.enabled; }));
    EXPECT_FALSE(control(QStringLiteral("AddressMatches"))) << "the list stays up after the crawl";
    EXPECT_EQ(control(QStringLiteral("CB_URL"))->text, start);

    ASSERT_TRUE(quit());
    EXPECT_EQ(settingsValues(QStringLiteral("/URLHistory=")), (QStringList{start, missing}));
}

TEST_F(TypedAddressRealInput, ReturnCrawlsTheTypedAddress) {
    crawlTypedAddress(QStringLiteral("Return"));
}

TEST_F(TypedAddressRealInput, KeypadEnterCrawlsTheTypedAddress) {
    crawlTypedAddress(QStringLiteral("KP_Enter"));
}

TEST_F(TypedAddressRealInput, TheDumpButtonCrawlsTheTypedAddress) {
    crawlTypedAddress(QString());
}

TEST_F(TypedAddressRealInput, AnAddressPickedFromTheListIsCrawled) {
    const QString start = serveSite(5);
    ASSERT_FALSE(start.isEmpty());
    const QString picked = start + QStringLiteral("index.html");
    extraSettingsLines() << QStringLiteral("/URLHistory=\t") + picked;
    ASSERT_TRUE(launch());

    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(type(start));
    ASSERT_TRUE(waitForControl(QStringLiteral("AddressMatches")));
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(waitFor([&] { return control(QStringLiteral("CB_URL"))->text == picked; },
                        QStringLiteral("the highlighted address in the box")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitFor([&] { return savedPages(savedFiles()) == 5; },
                        QStringLiteral("the picked site's five pages")));
    ASSERT_TRUE(
        waitForControl(QStringLiteral("DumpButton"), [](const ScreenControl& c) { return c.enabled; }));

    ASSERT_TRUE(quit());
    EXPECT_EQ(settingsValues(QStringLiteral("/URLHistory=")), QStringList{picked});
}
