// A list made in the lists window with real key presses and clicks, then crawled from the main window's
// address box.
#include "RealInputSession.h"

using ListsRealInput = RealInputSession;

TEST_F(ListsRealInput, AListTypedIntoTheListsWindowIsCrawledFromTheAddressBox) {
    // Pages that link elsewhere; single pages are crawled, so only the list's two addresses are saved.
    const QString index = serveSite(4, 0, 2);
    ASSERT_FALSE(index.isEmpty());
    const QString first = index + QStringLiteral("page_1.html");
    const QString second = index + QStringLiteral("page_2.html");
    settings()[QStringLiteral("ExtractLinks=")] = QStringLiteral("0");
    ASSERT_TRUE(launch());

    ASSERT_TRUE(clickControl(QStringLiteral("ListsButton")));
    const QString lists = QStringLiteral("Lists");
    ASSERT_TRUE(waitForControl(QStringLiteral("LB_Addresses"), {}, 60000, lists));
    for (const QString& address : {first, second}) {
        ASSERT_TRUE(clickControl(QStringLiteral("NewButton"), 1, lists));
        ASSERT_TRUE(type(address));
        ASSERT_TRUE(key(QStringLiteral("Return")));
    }
    screenshot(QStringLiteral("list-typed"));
    // File > Close by its shortcut: the window saves the list as it closes.
    ASSERT_TRUE(key(QStringLiteral("ctrl+w")));
    ASSERT_TRUE(waitFor(
        [&] {
            for (const ScreenControl& w : windows())
                if (w.text == lists) return false;
            return true;
        },
        QStringLiteral("the lists window to close")));

    // The list's name is the address box's first row: the arrow key picks it.
    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(waitForControl(QStringLiteral("CB_URL"),
                               [](const ScreenControl& c) { return c.text == QLatin1String("Default"); }));
    ASSERT_TRUE(clickControl(QStringLiteral("DumpButton")));
    auto saved = [&](const QString& page) {
        for (const QString& f : savedFiles())
            if (f.endsWith(page)) return true;
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return saved(QStringLiteral("/page_1.html")) && saved(QStringLiteral("/page_2.html")); },
                        QStringLiteral("both addresses of the list saved")));
    ASSERT_TRUE(waitForControl(QStringLiteral("DumpButton"), [](const ScreenControl& c) { return c.enabled; }));
    screenshot(QStringLiteral("list-crawled"));
    EXPECT_FALSE(saved(QStringLiteral("/page_3.html")));
    EXPECT_FALSE(saved(QStringLiteral("/index.html")));

    ASSERT_TRUE(quit());
    EXPECT_EQ(settingsValues(QStringLiteral("/URLList=")),
              (QStringList{first + QStringLiteral("\tDefault\t1"), second + QStringLiteral("\tDefault\t1")}));
}
