// Main windows: placement from the saved bounds, cascade, titles, the review prompt on the first window
// of a run, and dialogs centred over a main window.
#include "AppFixture.h"

#include "common/desktop/WindowPlacement.h"
#include "ui/main_window/Dlg_Harvelon.h"

#include <QMenuBar>

namespace {

using WindowPlacement::Bounds;

// Checks where main windows and dialogs go, on a pretended screen so that the numbers do not
// depend on the machine. The placement functions are tested directly with tables, then
// Document_Create(), _FileNew_Action() and ShowDialog() are run on real windows. The saved bounds
// link the two: each new window reads them, and its placement is written back for the next window
// to cascade from.
class WindowsTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // One screen of 1920 x 1080 with a menu bar of 25 pixels at the top.
        qvToolbox::setScreenProvider([] {
            // The first rectangle is the whole screen, the second the part below the menu bar:
            // 1080 - 25 = 1055 pixels high.
            return QList<qvToolbox::ScreenArea>{{QRect(0, 0, 1920, 1080), QRect(0, 25, 1920, 1055)}};
        });
    }
    void TearDown() override {
        // The empty provider withdraws the pretended screen, so it does not reach tests of other
        // fixtures.
        qvToolbox::setScreenProvider({});
        AppFixture::TearDown();
    }
};

// The window count includes the new window, so 2 means that one was already open and the position
// moves by 25: 100 becomes 125. A size that does not fit goes back to the minimum and is not cut
// to the screen: height 2000 becomes 437, not 1055. No result means that the window keeps its
// layout bounds.
TEST_F(WindowsTest, PlacementFromTheSavedBounds) {
    const struct {
        const char* what;
        Bounds saved;
        bool startingUp;
        qint64 windows;
        std::optional<QRect> placed;
        Bounds after;
    } cases[] = {
        {"first run: origin moved onto the screen, minimum size",
         {0, 0, 0, 0},
         true,
         1,
         QRect(0, 25, 540, 437),
         {0, 25, 540, 437}},
        {"saved bounds kept at start-up",
         {100, 100, 800, 600},
         true,
         1,
         QRect(100, 100, 800, 600),
         {100, 100, 800, 600}},
        {"a second window cascades",
         {100, 100, 800, 600},
         false,
         2,
         QRect(125, 125, 800, 600),
         {125, 125, 800, 600}},
        {"the only window does not cascade",
         {100, 100, 800, 600},
         false,
         1,
         QRect(100, 100, 800, 600),
         {100, 100, 800, 600}},
        {"too high falls back to the minimum height",
         {10, 30, 800, 2000},
         true,
         1,
         QRect(10, 30, 800, 437),
         {10, 30, 800, 437}},
        {"too wide falls back to the minimum width",
         {10, 30, 3000, 600},
         true,
         1,
         QRect(10, 30, 540, 600),
         {10, 30, 540, 600}},
        {"on no screen: layout bounds, size kept",
         {5000, 5000, 800, 600},
         true,
         1,
         std::nullopt,
         {5000, 5000, 800, 600}},
    };
    for (const auto& c : cases) {
        // placeMainWindow() changes the bounds it is given, so it works on a copy and the table
        // stays constant.
        Bounds saved = c.saved;
        EXPECT_EQ(WindowPlacement::placeMainWindow(saved, c.startingUp, c.windows, 540, 437), c.placed)
            << c.what;
        EXPECT_EQ(saved.left, c.after.left) << c.what;
        EXPECT_EQ(saved.top, c.after.top) << c.what;
        EXPECT_EQ(saved.width, c.after.width) << c.what;
        EXPECT_EQ(saved.height, c.after.height) << c.what;
    }
}

TEST_F(WindowsTest, DialogsAreCentredOverTheirParentCutTowardZero) {
    // Across: 100 + (640 - 300) / 2 = 270. Down: 50 + (437 - 200) / 2 = 168.5, cut to 168.
    EXPECT_EQ(WindowPlacement::centredOver(QRect(100, 50, 640, 437), QSize(300, 200)), QPoint(270, 168));
    EXPECT_EQ(WindowPlacement::centredOver(QRect(100, 50, 800, 600), QSize(420, 391)), QPoint(290, 154));
    // -500 + (600 - 391) / 2 = -395.5, which becomes -395. Rounding down, or cutting the half
    // before adding it, would give -396.
    EXPECT_EQ(WindowPlacement::centredOver(QRect(100, -500, 800, 600), QSize(420, 391)), QPoint(290, -395));
}

// The right and bottom limits are 1280 - 420 = 860 and 25 + 775 - 391 = 409. QRect::right() is one
// less than x plus width, so using it here would give 859. For a dialog larger than the area the
// left and top limits win, which keeps its title bar within reach.
TEST(WindowPlacementTest, ADialogIsKeptInsideTheAvailableArea) {
    const QRect area(0, 25, 1280, 775);  // a screen below a 25-pixel menu bar
    struct Case {
        QPoint at;
        QSize size;
        QPoint expected;
    } cases[] = {
        {{290, 154}, {420, 391}, {290, 154}},    // inside: unchanged
        {{290, -395}, {420, 391}, {290, 25}},    // above the screen: title bar brought down
        {{-50, 100}, {420, 391}, {0, 100}},      // off the left edge
        {{1100, 600}, {420, 391}, {860, 409}},   // past the right and bottom edges
        {{100, 100}, {1400, 900}, {0, 25}},      // larger than the screen: top-left corner shown
    };
    for (const Case& c : cases) EXPECT_EQ(WindowPlacement::keptInside(c.at, c.size, area), c.expected);
}

TEST_F(WindowsTest, NewWindowsAreNumberedPlacedShownAndTheFirstAsksForAReview) {
    // Numbering goes on from -1, so the first window is number 0 and shows no number in its title;
    // the second is "untitled 1".
    App()->Window_Number = -1;
    App()->Startingup = true;
    qvReview::LaunchCount = 15; // a launch that asks for a review
    qvReview::Reviewed = false;
    App()->Prefs_Window_Left = 100;
    App()->Prefs_Window_Top = 100;
    App()->Prefs_Window_Width = 700;
    App()->Prefs_Window_Height = 500;

    App()->Document_Create();
    Dlg_Harvelon* first = App()->HarvelonDlg;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "untitled");
    EXPECT_EQ(first->pos(), QPoint(100, 100));
    EXPECT_EQ(first->width(), 700);
    EXPECT_EQ(reviewParents, QList<QWidget*>({first}));
    EXPECT_FALSE(App()->Startingup);

    App()->_FileNew_Action();
    Dlg_Harvelon* second = App()->HarvelonDlg;
    EXPECT_EQ(second->windowTitle(), "untitled 1");
    EXPECT_EQ(second->pos(), QPoint(125, 125));
    // The cascaded position is stored as well, so a further window would start from 125 and not
    // from 100.
    EXPECT_EQ(App()->Prefs_Window_Left, 125);
    EXPECT_EQ(reviewParents.size(), 1) << "only the first window of a run asks";

    first->close();
    second->close();
    // No window is open now, yet the count goes on to 2, since it does not depend on the windows
    // that exist.
    App()->Document_Create();
    EXPECT_EQ(App()->HarvelonDlg->windowTitle(), "untitled 2") << "numbers are never reused";
}

TEST_F(WindowsTest, ShowDialogRemembersTheParentAndCentresOverIt) {
    QWidget dialog;
    dialog.resize(300, 200);
    dialog.move(7, 9);
    // Without a parent there is nothing to centre over, so the dialog keeps the position set
    // above.
    App()->ShowDialog(&dialog, nullptr, false);
    EXPECT_EQ(App()->ParentWindow, nullptr);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.pos(), QPoint(7, 9));
    dialog.hide();

    App()->Startingup = false;
    App()->Document_Create();
    Dlg_Harvelon* parent = App()->HarvelonDlg;
    App()->ShowDialog(&dialog, parent, false);
    EXPECT_EQ(App()->ParentWindow, parent);
    // pos() includes the window frame while size() does not. The expected rectangle has to combine
    // them in the same way as ShowDialog(), or the result could differ by the height of the title
    // bar.
    EXPECT_EQ(dialog.pos(),
              WindowPlacement::centredOver(QRect(parent->pos(), parent->size()), dialog.size()));
}

} // namespace
