/*
 * Checks the helpers for text width, screen positions, selecting all, swapping buttons and drawing
 * gradients by reading back numbers, selections, geometry and pixels. The tests work on real
 * widgets and images, while the screen tests feed in made-up screens through setScreenProvider.
 * That provider and the menu item resolver stay registered until an empty one replaces them, so
 * the tests that set them also clear them.
 */
#include "common/desktop/qvToolboxDesktop.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace qvToolbox;

namespace {

TEST(TextWidth, MeasuresInWholePixels) {
    EXPECT_EQ(Graph_GetTextSizeinPixels("", "", 12, false), 0);
    const qint64 one = Graph_GetTextSizeinPixels("W", "", 12, false);
    const qint64 many = Graph_GetTextSizeinPixels("WWWWWWWWWW", "", 12, false);
    EXPECT_GT(one, 0);
    // Nine times and not ten leaves room for the rounding to whole pixels.
    EXPECT_GE(many, 9 * one);
    EXPECT_GT(Graph_GetTextSizeinPixels("WWWWWWWWWW", "", 24, false), many);
    // Size 0 is the font's default size, not an empty font.
    EXPECT_GT(Graph_GetTextSizeinPixels("Select", "System", 0, true), 0);
}

class ScreenTest : public ::testing::Test {
protected:
    // An empty provider brings back the real screens, which the screen list test below depends on.
    void TearDown() override { setScreenProvider({}); }
    void screens(QList<ScreenArea> list) {
        // The list is captured by value because the provider is called after this function has
        // returned.
        setScreenProvider([list] { return list; });
    }
};

TEST_F(ScreenTest, WhichScreenHoldsAPoint) {
    // Main screen with a 25-pixel menu bar; a second screen to its right overlapping by 100 pixels.
    screens({{{0, 0, 1440, 900}, {0, 25, 1440, 875}}, {{1340, 0, 1920, 1080}, {1340, 0, 1920, 1080}}});
    EXPECT_EQ(Screen_Which(10, 30), 0);
    EXPECT_EQ(Screen_Which(1400, 500), 0); // in both: the lower index wins
    EXPECT_EQ(Screen_Which(1500, 500), 1);
    // The second screen covers x from 1340 up to 1340 + 1920 - 1 = 3259. A point on no screen
    // gives 0, so that result alone does not prove the point is on the main screen.
    EXPECT_EQ(Screen_Which(3260, 500), 0); // right edge of the second screen is outside
    EXPECT_EQ(Screen_Which(-5, -5), 0);
}

TEST_F(ScreenTest, SavedCoordinatesAreRaisedOntoTheScreenOrRefused) {
    screens({{{0, 0, 1440, 900}, {0, 25, 1440, 875}}});
    struct Case {
        qint64 x, y;
        bool valid;
        qint64 newX, newY;
    };
    // Values too small are raised first, x to 0 and y to 25, and the result is then tested against
    // the available area, which ends at x 1439 and y 899. Values too large are left as they are
    // and refused.
    const QList<Case> cases = {
        {100, 100, true, 100, 100},    // plain point
        {-300, 200, true, 0, 200},     // left of every screen
        {100, 10, true, 100, 25},      // in the menu bar
        {1440, 100, false, 1440, 100}, // right edge of the available area
        {2000, 2000, false, 2000, 2000},
        {-10, 2000, false, 0, 2000}, // moved, still not on a screen: the caller sees the move
    };
    for (const auto& c : cases) {
        // The function changes its arguments in place, so it works on copies and the case keeps
        // its input.
        qint64 x = c.x, y = c.y;
        EXPECT_EQ(Screen_ValidCoordinates(x, y), c.valid) << c.x << "," << c.y;
        EXPECT_EQ(x, c.newX);
        EXPECT_EQ(y, c.newY);
    }
}

TEST(ScreenList, RealScreensComeWithTheMainOneFirst) {
    const auto list = Screen_List();
    ASSERT_FALSE(list.isEmpty());
    EXPECT_FALSE(list.first().available.isEmpty());
}

TEST(SelectAll, EnablingAndSelectingFollowTheControlKind) {
    // The window is the parent of the controls and deletes them when it goes out of scope.
    QWidget window;
    auto* emptyEdit = new QLineEdit(&window);
    auto* edit = new QLineEdit("address", &window);
    auto* area = new QTextEdit("some text", &window);
    auto* plain = new QPlainTextEdit("", &window);
    auto* combo = new QComboBox(&window);
    combo->setEditable(true);
    combo->setEditText("abc");
    auto* emptyCombo = new QComboBox(&window);
    emptyCombo->setEditable(true);
    auto* multi = new QListWidget(&window);
    multi->setSelectionMode(QAbstractItemView::ExtendedSelection);
    multi->addItems({"a", "b", "c"});
    auto* emptyMulti = new QListWidget(&window);
    emptyMulti->setSelectionMode(QAbstractItemView::MultiSelection);
    // The list keeps its default mode of one selected row, so there is no select-all for it
    // although it has items.
    auto* single = new QListWidget(&window);
    single->addItems({"a", "b"});
    auto* check = new QCheckBox("box", &window);
    auto* button = new QPushButton("push", &window);
    auto* inEdit = new QWidget(edit); // a part of a control counts as the control

    QAction item;
    // A control qualifies only if it can select everything and holds something: the empty edit,
    // combo box and list are refused, just like the check box and the button.
    const QList<std::pair<QWidget*, bool>> cases = {
        {nullptr, false}, {emptyEdit, false},  {edit, true},  {area, true},        {plain, false},
        {combo, true},    {emptyCombo, false}, {multi, true}, {emptyMulti, false}, {single, false},
        {check, false},   {button, false},     {inEdit, true}};
    for (const auto& [control, enabled] : cases) {
        // Starting from the opposite state means that the expected one can come only from the
        // call.
        item.setEnabled(!enabled);
        Interface_Control_SelectAll_Enable(control, &item);
        EXPECT_EQ(item.isEnabled(), enabled) << (control ? control->metaObject()->className() : "none");
        // Runs for refused controls and for null as well, where it must have no effect; the
        // single-selection list is checked for that below.
        Interface_Control_SelectAll(control);
    }
    EXPECT_EQ(edit->selectedText(), "address");
    EXPECT_EQ(area->textCursor().selectedText(), "some text");
    // QLineEdit gives -1 here when nothing is selected, so 0 together with three characters means
    // the whole of abc.
    EXPECT_EQ(combo->lineEdit()->selectionStart(), 0);
    EXPECT_EQ(combo->lineEdit()->selectedText().size(), 3);
    EXPECT_EQ(emptyCombo->lineEdit()->selectedText(), "");
    EXPECT_EQ(multi->selectedItems().size(), 3);
    EXPECT_TRUE(single->selectedItems().isEmpty());
}

TEST(SelectAll, TheMenuItemIsFoundThroughTheRegisteredResolver) {
    QAction item;
    item.setEnabled(true);
    Interface_Control_SelectAll_Enable(nullptr); // nothing registered: nothing happens
    EXPECT_TRUE(item.isEnabled());
    // The resolver refers to the local item, so it is cleared before the test returns.
    setSelectAllItemResolver([&item] { return &item; });
    Interface_Control_SelectAll_Enable(nullptr);
    EXPECT_FALSE(item.isEnabled());
    setSelectAllItemResolver({});
}

TEST(Buttons, InvertSwapsOnlyTheLeftEdges) {
    QWidget window;
    QPushButton a("a", &window), b("b", &window);
    a.setGeometry(10, 5, 80, 20);
    b.setGeometry(200, 7, 60, 24);
    // Only x is exchanged, 10 against 200. Each button keeps its own y, width and height, so the
    // right edges do not line up with the old ones.
    Interface_InvertButtons(&a, &b);
    EXPECT_EQ(a.geometry(), QRect(200, 5, 80, 20));
    EXPECT_EQ(b.geometry(), QRect(10, 7, 60, 24));
    Interface_SetButtonHeight(&a);
    EXPECT_EQ(a.geometry(), QRect(200, 5, 80, 20));
}

TEST(Gradient, LinesRunFromStartToEndThenTheEdge) {
    QImage image(4, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read, as an image should not be
        // read while it is still being painted on.
        QPainter p(&image);
        Graph_Gradient(p, 2, 4, QColor(0, 0, 0), QColor(200, 100, 40), QColor(1, 2, 3));
    }
    EXPECT_EQ(QColor(image.pixel(3, 2)), QColor(1, 2, 3)); // the edge is drawn last, over the start
    EXPECT_EQ(QColor(image.pixel(0, 3)), QColor(50, 25, 10));
    EXPECT_EQ(QColor(image.pixel(0, 4)), QColor(100, 50, 20));
    EXPECT_EQ(QColor(image.pixel(3, 6)), QColor(200, 100, 40));
    EXPECT_EQ(QColor(image.pixel(0, 7)), QColor(Qt::white));

    // No lines: only the edge, and no division by zero.
    image.fill(Qt::white);
    {
        QPainter p(&image);
        Graph_Gradient(p, 0, 0, Qt::black, Qt::black, QColor(9, 9, 9));
    }
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(9, 9, 9));
    EXPECT_EQ(QColor(image.pixel(0, 1)), QColor(Qt::white));
}

} // namespace
