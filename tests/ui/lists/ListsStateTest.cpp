// The lists window's saved state: where stored bounds put it on the screens there are, the column
// widths and the sort order, and what is written back.
#include "ListsFixture.h"

#include "common/desktop/WindowPlacement.h"
#include "ui/lists/ListWindowState.h"

#include <QFile>
#include <QHeaderView>
#include <QTest>

namespace {
const QRect kMain(0, 25, 1280, 775);      // usable area of the main screen, under a menu bar
const QRect kLeft(-1024, 0, 1024, 768);   // a second screen left of it
} // namespace

// Position and size are judged separately. A left edge of -3000 is pulled to 0 and the top kept,
// but a place right of or below the screens gives no bounds at all. A size under 450 x 350 is
// raised to it, and one larger than the screen drops to that smallest value, not to the screen's:
// a height of 2000 becomes 350, not 775. On the low screen 320 still becomes 350, though only 300
// pixels are usable.
TEST_F(ListsWindowTest, StoredBoundsAreFittedToTheScreens) {
    const struct {
        const char* what;
        QList<QRect> screens;
        WindowPlacement::Bounds stored;
        // Empty when the stored place is refused as a whole, so that the caller has no rectangle
        // to apply.
        std::optional<QRect> bounds;
    } cases[] = {
        {"first run", {kMain}, {0, 0, 0, 0}, QRect(0, 25, 450, 350)},
        {"as stored", {kMain}, {100, 200, 600, 500}, QRect(100, 200, 600, 500)},
        {"left of every screen", {kMain}, {-3000, 100, 500, 400}, QRect(0, 100, 500, 400)},
        {"right of every screen", {kMain}, {5000, 100, 500, 400}, std::nullopt},
        {"below every screen", {kMain}, {100, 5000, 500, 400}, std::nullopt},
        {"too narrow", {kMain}, {10, 30, 300, 400}, QRect(10, 30, 450, 400)},
        {"negative size", {kMain}, {10, 30, -5, -1}, QRect(10, 30, 450, 350)},
        {"taller than the screen", {kMain}, {0, 25, 600, 2000}, QRect(0, 25, 600, 350)},
        {"wider than the screen", {kMain}, {0, 25, 2000, 500}, QRect(0, 25, 450, 500)},
        {"on a low screen", {QRect(0, 25, 1280, 300)}, {0, 25, 500, 320}, QRect(0, 25, 500, 350)},
        {"on the second screen", {kMain, kLeft}, {-1000, 10, 900, 700}, QRect(-1000, 10, 900, 700)},
        {"above every screen", {kMain, kLeft}, {-1000, -300, 900, 700}, QRect(0, 25, 900, 700)},
    };
    for (const auto& c : cases) {
        // Replaces the layout from SetUp, and that of the case before, ahead of the call that
        // reads it.
        useScreens(c.screens);
        EXPECT_EQ(WindowPlacement::restore(c.stored, 450, 350), c.bounds) << c.what;
    }
}

TEST_F(ListsWindowTest, TheFirstOpeningTakesTheMainScreensCornerAndWritesNoFile) {
    Dlg_Lists* lists = openLists();
    EXPECT_EQ(lists->pos(), QPoint(0, 25));
    EXPECT_EQ(lists->ContentSize(), QSize(450, 350));
    const Main& m = *App();
    // Opening already puts the fitted bounds into the settings in memory: the top goes from 0 to
    // 25, under the menu bar, and the size from 0 to 450 x 350. The file is a separate step, and
    // it must not exist yet.
    EXPECT_EQ(m.Prefs_ListWindow_Left, 0);
    EXPECT_EQ(m.Prefs_ListWindow_Top, 25);
    EXPECT_EQ(m.Prefs_ListWindow_Width, 450);
    EXPECT_EQ(m.Prefs_ListWindow_Height, 350);
    EXPECT_EQ(lists->SortColumn(), 0);
    EXPECT_EQ(lists->SortDirection(), 0);
    // Direction 0 means unsorted, so column 0 must not carry an arrow although it is the stored
    // sort column.
    EXPECT_FALSE(lists->LB_Addresses()->header()->isSortIndicatorShown());
    EXPECT_FALSE(QFile::exists(settingsPath()));
    // The design widths share the list four to one.
    lists->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lists));
    const QHeaderView* header = lists->LB_Addresses()->header();
    // One pixel moved from one column to the other changes the difference by 5, so the tolerance
    // of 8 allows for one pixel of rounding but not for two.
    EXPECT_NEAR(header->sectionSize(0), 4 * header->sectionSize(1), 8);
}

// The toolbar stands above the design size: under it the list is 450 x 336 with 14 pixels free below,
// and the window's smallest size, the stored size and a restored one all measure that area.
TEST_F(ListsWindowTest, TheDesignAreaLiesUnderTheToolbar) {
    Dlg_Lists* lists = openLists();
    lists->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lists));
    const int toolbar = lists->ToolbarLists()->height();
    // With a height of 0 the checks below could not tell the window's size from that of the area
    // under the toolbar.
    ASSERT_GT(toolbar, 0);
    EXPECT_EQ(lists->size(), QSize(450, 350 + toolbar));
    EXPECT_EQ(lists->minimumSize(), QSize(450, 350 + toolbar));
    EXPECT_EQ(lists->centralWidget()->geometry(), QRect(0, toolbar, 450, 350));
    EXPECT_EQ(lists->LB_Addresses()->geometry(), QRect(0, 0, 450, 336));

    Main& m = *App();
    // The window is made larger by the toolbar's height, so the area below is 600 x 500, and those
    // are the numbers that have to be stored.
    lists->resize(600, 500 + toolbar);
    lists->Interface_SaveState();
    EXPECT_EQ(m.Prefs_ListWindow_Width, 600);
    EXPECT_EQ(m.Prefs_ListWindow_Height, 500);
    // The first window has to be gone before openLists is called again, so that a new one is built
    // from the stored size.
    lists->close();
    settle();
    lists = openLists();
    lists->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lists));
    // 500 less the 14 free pixels is 486. If the toolbar's height were stored with the size, the
    // list would grow by it at every opening.
    EXPECT_EQ(lists->LB_Addresses()->geometry(), QRect(0, 0, 600, 486)) << "the same size, no growth";
    EXPECT_EQ(m.Prefs_ListWindow_Height, 500);

    // A stored height that fits the screen only without the toolbar falls back to the smallest.
    useScreens({kMain});
    // The last argument is the height needed above the area. 700 + 100 is more than the 775 usable
    // pixels, so the height drops to 350; 700 + 60 is 760 and fits, so 700 stays.
    EXPECT_EQ(WindowPlacement::restore({0, 25, 600, 700}, 450, 350, 100), QRect(0, 25, 600, 350));
    EXPECT_EQ(WindowPlacement::restore({0, 25, 600, 700}, 450, 350, 60), QRect(0, 25, 600, 700));
}

TEST_F(ListsWindowTest, APlaceOnNoScreenKeepsTheDesignSizeAndTheStoredValues) {
    Main& m = *App();
    // 5000 is right of the only screen, the case in which restore gives no bounds. The stored 600
    // x 500 is then not used either, and opening does not write the design size over it.
    m.Prefs_ListWindow_Left = 5000;
    m.Prefs_ListWindow_Top = 100;
    m.Prefs_ListWindow_Width = 600;
    m.Prefs_ListWindow_Height = 500;
    Dlg_Lists* lists = openLists();
    EXPECT_EQ(lists->ContentSize(), QSize(450, 350));
    EXPECT_EQ(m.Prefs_ListWindow_Left, 5000);
    EXPECT_EQ(m.Prefs_ListWindow_Width, 600);
}

TEST_F(ListsWindowTest, ColumnWidthsAndSortOrderComeBackAsStored) {
    Main& m = *App();
    m.Prefs_ListWindow_ListColumnWidths = QStringLiteral("300,150");
    m.Prefs_ListWindow_ListSortColumn = 1;
    m.Prefs_ListWindow_ListSortDirection = 2; // no direction this list knows
    Dlg_Lists* lists = openLists();
    EXPECT_EQ(lists->LB_Addresses()->header()->sectionSize(0), 300);
    EXPECT_EQ(lists->SortColumn(), 1);
    // The unknown direction falls back to 0 while the column is kept; saving then writes that 0
    // over the stored 2.
    EXPECT_EQ(lists->SortDirection(), 0);
    lists->Interface_SaveState();
    // Only the first width is compared in full; the second just has to be there.
    EXPECT_TRUE(m.Prefs_ListWindow_ListColumnWidths.startsWith(QLatin1String("300,")));
    EXPECT_EQ(m.Prefs_ListWindow_ListSortColumn, 1);
    EXPECT_EQ(m.Prefs_ListWindow_ListSortDirection, 0);
    EXPECT_TRUE(QFile::exists(settingsPath()));
}

// The entries are added as b, c, a, and their names run against their addresses, so the order of
// the names tells insertion, name order and address order apart.
TEST_F(ListsWindowTest, HeadingClicksSortAndTurnTheDirectionRound) {
    addEntry(QStringLiteral("http://b.example/"), QStringLiteral("Beta"));
    addEntry(QStringLiteral("http://c.example/"), QStringLiteral("Alpha"));
    addEntry(QStringLiteral("http://a.example/"), QStringLiteral("Gamma"));
    Dlg_Lists* lists = openLists();
    lists->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lists));
    QHeaderView* header = lists->LB_Addresses()->header();
    // Ten pixels in from the left edge keeps the click off the border between two sections, where
    // a press would resize them instead of sorting.
    auto clickHeading = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
    };
    auto names = [&] {
        QStringList out;
        for (const QString& r : rows(lists))
            out << r.section(u'|', 1, 1);
        return out;
    };
    clickHeading(1);
    EXPECT_EQ(names(), (QStringList{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(lists->SortDirection(), 1);
    clickHeading(1);
    EXPECT_EQ(names(), (QStringList{"Gamma", "Beta", "Alpha"}));
    EXPECT_EQ(lists->SortDirection(), -1);
    // Another column starts upwards again and does not take over the -1. By address the names come
    // out just as they did before the click, so it is the column and the direction below that show
    // the change.
    clickHeading(0);
    EXPECT_EQ(names(), (QStringList{"Gamma", "Beta", "Alpha"}));
    EXPECT_EQ(lists->SortColumn(), 0);
    EXPECT_EQ(lists->SortDirection(), 1);
    // The saved order is the order shown.
    lists->SaveList();
    EXPECT_EQ(savedLines(), (QStringList{"http://a.example/|Gamma|1", "http://b.example/|Beta|1",
                                         "http://c.example/|Alpha|1"}));
}
