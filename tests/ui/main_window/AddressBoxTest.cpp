// The address box: its rows, the clear-history item, keys that start a crawl, text clean-up.
#include "WindowFixture.h"

#include "common/Texts.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {
// Returns the text of each row from top to bottom. A separator has no text and shows up as an
// empty string, so the "" entries in the expected lists mark where separators stand.
QStringList rows(QComboBox* box) {
    QStringList r;
    for (int i = 0; i < box->count(); ++i)
        r.append(box->itemText(i));
    return r;
}
// Appends one row to the application's list table: address in column 1, name in column 2, and the
// on/off flag in column 3 as the text "1" or "0". The tests here call it before open(), so the box
// is filled with the list already present.
void addList(const QString& name, const QString& url, bool enabled = true) {
    TextGrid& lists = App()->Prefs_URL_List;
    const int row = lists.appendRow();
    lists.set(row, 1, url);
    lists.set(row, 2, name);
    lists.set(row, 3, enabled ? QStringLiteral("1") : QStringLiteral("0"));
}
} // namespace

// The history holds four entries, two of them blank. The blank ones get no row and the padded
// address is trimmed, which leaves two addresses. With no lists there is a single separator before
// the clear item, not two.
TEST_F(WindowTest, BoxRowsAreHistoryThenListsThenTheClearItem) {
    App()->Url_History = {QString(), QStringLiteral(" http://a.example/ "), QStringLiteral("  "),
                          QStringLiteral("http://b.example/")};
    Dlg_Harvelon* w = open();
    EXPECT_EQ(rows(w->CB_URL()), (QStringList{"http://a.example/", "http://b.example/", "", "Clear Menu"}));
    EXPECT_EQ(w->CB_URL()->currentText(), QString());
    // Index -1 matters because the box has rows: a fresh window must not preselect the first
    // history address.
    EXPECT_EQ(w->CB_URL()->currentIndex(), -1);
}

// Clearing removes the history rows together with the separator that followed them, so "Mine"
// moves from row 2 to row 0. The list itself stays.
TEST_F(WindowTest, ClearItemEmptiesHistorySavesAndKeepsLists) {
    App()->Url_History = {QString(), QStringLiteral("http://a.example/")};
    addList(QStringLiteral("Mine"), QStringLiteral("http://m.example/"));
    Dlg_Harvelon* w = open();
    QComboBox* box = w->CB_URL();
    ASSERT_EQ(rows(box), (QStringList{"http://a.example/", "", "Mine", "", "Clear Menu"}));

    // Selecting the row puts its caption into the edit field, as a real choice would. The handler
    // is then called by hand with the same row, and the checks below show that "Clear Menu" does
    // not linger as an address or as the window title.
    box->setCurrentIndex(4);
    w->CB_URL_SelectionChanged(4);
    // A cleared history is not an empty list: it keeps one empty string, the same leading entry
    // the tests start with.
    EXPECT_EQ(App()->Url_History, QStringList{QString()});
    EXPECT_EQ(rows(box), (QStringList{"Mine", "", "Clear Menu"}));
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_EQ(box->currentText(), QString());
    // The qualified call reads the title kept by QMainWindow, whatever the window class itself
    // declares under that name.
    EXPECT_EQ(w->QMainWindow::windowTitle(), QString());
    // The preferences file must exist as soon as the handler returns, so the cleared history does
    // not wait for the program to quit.
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/Preferences")));
}

// The rows are address, separator, clear item, so the clear item is row 2. With neither history
// nor lists left, the clear item goes as well and the count is 0.
TEST_F(WindowTest, ClearingAnEmptyHistoryLeavesAnEmptyBox) {
    App()->Url_History = {QString(), QStringLiteral("http://a.example/")};
    Dlg_Harvelon* w = open();
    w->CB_URL()->setCurrentIndex(2);
    w->CB_URL_SelectionChanged(2);
    EXPECT_EQ(w->CB_URL()->count(), 0);
    EXPECT_EQ(w->CB_URL()->currentText(), QString());
}

// The clear item is told by its position, not its text. The list name in row 2 reads the same as
// the real item in row 4, yet choosing row 2 leaves both history entries and all five rows, and
// the name stays in the box like that of any other list.
TEST_F(WindowTest, EntriesThatReadLikeTheClearItemClearNothing) {
    App()->Url_History = {QString(), QStringLiteral("http://a.example/")};
    addList(GenericMenus::kClearRecentMenu(), QStringLiteral("http://m.example/"));
    Dlg_Harvelon* w = open();
    QComboBox* box = w->CB_URL();
    ASSERT_EQ(rows(box), (QStringList{"http://a.example/", "", "Clear Menu", "", "Clear Menu"}));
    box->setCurrentIndex(2);
    w->CB_URL_SelectionChanged(2);
    EXPECT_EQ(App()->Url_History.size(), 2);
    EXPECT_EQ(box->currentText(), GenericMenus::kClearRecentMenu());
    EXPECT_EQ(box->count(), 5);
}

// Row 1 is the separator between the address and the clear item. Choosing it also discards what
// was typed before; the old text is not put back.
TEST_F(WindowTest, ChoosingASeparatorLeavesTheBoxEmpty) {
    App()->Url_History = {QString(), QStringLiteral("http://a.example/")};
    Dlg_Harvelon* w = open();
    w->CB_URL()->setEditText(QStringLiteral("http://typed.example/"));
    w->CB_URL()->setCurrentIndex(1);
    w->CB_URL_SelectionChanged(1);
    EXPECT_EQ(w->CB_URL()->currentIndex(), -1);
    EXPECT_EQ(w->CB_URL()->currentText(), QString());
    EXPECT_EQ(w->QMainWindow::windowTitle(), QString());
}

TEST_F(WindowTest, ReturnAndEnterStartACrawlOtherKeysDoNot) {
    Dlg_Harvelon* w = open();
    // Keys go where the platform delivers them: to the combo box, which holds the focus and hands them
    // on to its line edit itself.
    QComboBox* edit = w->CB_URL();
    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_FALSE(w->Crawl()->Status_InvalidURL);
    EXPECT_EQ(w->CB_URL()->currentText(), QStringLiteral("a"));

    // An address that cannot be crawled shows that the start was attempted, without any network.
    w->CB_URL()->setEditText(QString());
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(w->Crawl()->Status_InvalidURL);
    EXPECT_EQ(w->ST_GeneralStatus()->text(), kErrors::kError_URLInvalid());

    // Both traces of the first attempt are wiped, so the flag can only be set again by the Enter
    // key of the number pad, which Qt reports separately from Return.
    w->ST_GeneralStatus()->clear();
    w->Crawl()->Status_InvalidURL = false;
    QTest::keyClick(edit, Qt::Key_Enter);
    EXPECT_TRUE(w->Crawl()->Status_InvalidURL);
    // The handler is asked directly here: for an ordinary character it answers false.
    EXPECT_FALSE(w->CB_URL_KeyDown(QStringLiteral("x")));
}

TEST_F(WindowTest, BoxTextStaysOnOneLineAndTitlesTheWindow) {
    Dlg_Harvelon* w = open();
    struct Case {
        QString typed, kept;
    };
    // Line breaks and tabs are dropped, not turned into spaces: "ab\tcd" becomes "abcd". Text made
    // only of them leaves both the box and the title empty.
    for (const Case& c : {Case{"http://a.example/\r\n", "http://a.example/"}, Case{"ab\tcd", "abcd"},
                          Case{"\r\n\t", ""}, Case{"x\ny\rz", "xyz"}}) {
        w->CB_URL()->setEditText(c.typed);
        EXPECT_EQ(w->CB_URL()->currentText(), c.kept) << c.typed.toStdString();
        EXPECT_EQ(w->QMainWindow::windowTitle(), c.kept);
    }
}

TEST_F(WindowTest, FocusOfTheBoxIsTrackedForTheEditItems) {
    Dlg_Harvelon* w = open();
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w)) GTEST_SKIP() << "the platform gives no window the focus";
    w->CB_URL()->setEditText(QStringLiteral("http://a.example/"));
    // The focus is first parked on another control, so that the setFocus() on the box below is a
    // real change and not a repeat.
    w->CK_Auth()->setFocus();
    // Runs the event loop briefly, so that anything queued by the focus change is handled before
    // the check.
    QTest::qWait(1);
    ASSERT_TRUE(w->FocusedControl.isNull());

    w->CB_URL()->setFocus();
    QTest::qWait(1);
    EXPECT_EQ(w->FocusedControl.data(), w->CB_URL());
    // Gaining the focus copies the current text into the undo buffer.
    EXPECT_EQ(w->Undo_Buffer, QStringLiteral("http://a.example/"));

    w->CB_URL()->setEditText(QStringLiteral("http://b.example/"));
    w->CK_Auth()->setFocus();
    QTest::qWait(1);
    EXPECT_TRUE(w->FocusedControl.isNull());
    // Losing the focus clears the tracked control but not the buffer, which still holds the text
    // from the moment of focus and not the later edit.
    EXPECT_EQ(w->Undo_Buffer, QStringLiteral("http://a.example/"));
}

// Undo here means going back to the text the box had when it got the focus, in one step, however
// many edits came after.
TEST_F(WindowTest, TheUndoKeysInTheBoxPutBackTheTextOfTheFocusMoment) {
    Dlg_Harvelon* w = open();
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w)) GTEST_SKIP() << "the platform gives no window the focus";
    w->CB_URL()->setEditText(QStringLiteral("http://a.example/"));
    w->CB_URL()->setFocus();
    QTest::qWait(1);
    ASSERT_EQ(w->Undo_Buffer, QStringLiteral("http://a.example/"));
    QLineEdit* edit = w->CB_URL()->lineEdit();
    // Setting the text resets the line edit's own undo history, so its built-in undo could only
    // take back the typed "xyz" and end at "B". Getting the first address back proves that the
    // window's undo buffer answered the key.
    w->CB_URL()->setEditText(QStringLiteral("B"));
    QTest::keyClicks(edit, QStringLiteral("xyz"));
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w->CB_URL()->currentText(), QStringLiteral("http://a.example/"));
}
