// Editing the lists window's rows: the list-name menu behind the marker, double presses, drops of files
// and text, the row palette.
#include "ListsFixture.h"

#include "common/Texts.h"

#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

namespace {

// What the list-name menu offered when it was shown.
struct MenuSeen {
    QStringList items; // separators as "-"
    QStringList checked;
    // Counts calls over the whole life of the object: answerMenu does not reset it, so a later
    // press adds to what an earlier one recorded.
    int shown = 0;
};

// Answers the menu with the item for which pick says true (none: dismissed) and notes what it offered.
void answerMenu(Dlg_Lists* lists, MenuSeen& seen, std::function<bool(QAction*)> pick) {
    // The hook returns at once instead of waiting for a user. It keeps a reference to seen but its
    // own copy of pick, so seen has to outlive the last press that can open the menu, while pick
    // may be a temporary.
    lists->popUpMenu = [&seen, pick](QMenu& menu, const QPoint&) -> QAction* {
        ++seen.shown;
        QAction* chosen = nullptr;
        for (QAction* a : menu.actions()) {
            seen.items << (a->isSeparator() ? QStringLiteral("-") : a->text());
            if (a->isChecked()) seen.checked << a->text();
            // The first match wins, yet the loop runs on so that seen holds the whole menu.
            // Testing pick first matters, because calling an empty std::function throws; with
            // nullptr the answer stays null, which is the dismissed menu.
            if (!chosen && pick && pick(a)) chosen = a;
        }
        return chosen;
    };
}

// A left click at (x, y) from the top-left corner of the cell.
void clickCell(Dlg_Lists* lists, int row, int column, int x, int y) {
    AddressListBox* box = lists->LB_Addresses();
    // visualRect answers in viewport coordinates, so the click has to go to the viewport and not
    // to the box itself, whose header would shift it.
    const QRect cell = box->visualRect(box->model()->index(row, column));
    QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::NoModifier, cell.topLeft() + QPoint(x, y));
}

// Plays the drag in the order Qt delivers it, since a widget that refuses the enter event gets no
// drop. The caller keeps ownership of data. A failed ASSERT_TRUE leaves only this helper, and the
// calling test goes on to its own checks.
void drop(Dlg_Lists* lists, QMimeData* data) {
    QWidget* viewport = lists->LB_Addresses()->viewport();
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent event(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
}

} // namespace

class ListsEditingTest : public ListsWindowTest {
protected:
    Dlg_Lists* openWithNames(const QStringList& names) {
        for (int i = 0; i < names.size(); ++i)
            addEntry(QStringLiteral("http://%1.example/").arg(i), names.at(i));
        Dlg_Lists* lists = openLists();
        lists->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(lists));
        return lists;
    }
};

// Names are compared without regard to case: the pressed row holds "MINE", the menu offers only
// "Mine" for the three spellings and ticks that one. The empty name is an item of its own. Row 2
// is selected beforehand so that a press on row 4 that moved the selection would show.
TEST_F(ListsEditingTest, TheMarkerMenuOffersEachNameOnceAndMarksTheFirstSpelling) {
    Dlg_Lists* lists = openWithNames({"Mine", "mine", "Other", "", "MINE"});
    select(lists, {2});
    MenuSeen seen;
    answerMenu(lists, seen, nullptr);
    clickCell(lists, 4, 1, 5, 8);
    EXPECT_EQ(seen.shown, 1);
    EXPECT_EQ(seen.items, (QStringList{"Mine", "Other", "", "-", "Edit..."}));
    EXPECT_EQ(seen.checked, QStringList{"Mine"});
    // Dismissed: nothing changes, the selection included.
    EXPECT_EQ(lists->LB_Addresses()->row(4)->text(1), "MINE");
    EXPECT_EQ(lists->LB_Addresses()->selectedRows(), QList<int>{2});
    EXPECT_EQ(lists->Status_Column, 1);
}

TEST_F(ListsEditingTest, AChosenNameChangesOnlyThePressedRow) {
    Dlg_Lists* lists = openWithNames({"Mine", "Other", "Mine"});
    // With all three rows selected, a change applied to the selection would also rename row 0;
    // only row 2 may change.
    select(lists, {0, 1, 2});
    MenuSeen seen;
    answerMenu(lists, seen, [](QAction* a) { return a->text() == QLatin1String("Other"); });
    // At x 14 the press still counts as one on the marker, while x 15 in
    // PressesAwayFromTheMarkerSelectAsUsual does not, so the two tests together fix its right
    // edge.
    ASSERT_FALSE(lists->LB_Addresses_CellPressed(2, 1, 14, 20));
    EXPECT_EQ(rows(lists),
              (QStringList{"http://0.example/|Mine|1", "http://1.example/|Other|1", "http://2.example/|Other|1"}));
}

// The list name and the command differ only in the capital E, so the picks compare with case.
TEST_F(ListsEditingTest, EditFromTheMenuIsKnownByItselfNotByItsCaption) {
    Dlg_Lists* lists = openWithNames({"edit...", "Mine"});
    MenuSeen seen;
    // The first item is the list called "edit...": choosing it assigns the name.
    answerMenu(lists, seen, [](QAction* a) { return a->text() == QLatin1String("edit..."); });
    lists->LB_Addresses_CellPressed(1, 1, 3, 3);
    EXPECT_EQ(lists->LB_Addresses()->row(1)->text(1), "edit...");
    EXPECT_EQ(lists->LB_Addresses()->openEditor(), nullptr);
    // The command itself opens the name for typing, wholly selected.
    answerMenu(lists, seen, [](QAction* a) { return a->text() == QLatin1String("Edit..."); });
    lists->LB_Addresses_CellPressed(1, 1, 3, 3);
    QLineEdit* editor = lists->LB_Addresses()->openEditor();
    ASSERT_NE(editor, nullptr);
    // The text is the name that the first choice gave the row, not the "Mine" it started with.
    EXPECT_EQ(editor->text(), "edit...");
    EXPECT_EQ(editor->selectedText(), "edit...");
    EXPECT_EQ(lists->LB_Addresses()->currentIndex().row(), 1);
    EXPECT_EQ(lists->LB_Addresses()->currentIndex().column(), 1);
}

TEST_F(ListsEditingTest, PressesAwayFromTheMarkerSelectAsUsual) {
    Dlg_Lists* lists = openWithNames({"Mine", "Other"});
    MenuSeen seen;
    answerMenu(lists, seen, nullptr);
    // The first press is one pixel past the marker, the second in the address column, the third
    // further right in the name column.
    const struct {
        int row, column, x, y;
    } presses[] = {{1, 1, 15, 8}, {0, 0, 60, 8}, {1, 1, 40, 3}};
    for (const auto& p : presses) {
        clickCell(lists, p.row, p.column, p.x, p.y);
        EXPECT_EQ(lists->LB_Addresses()->selectedRows(), QList<int>{p.row}) << p.row << "," << p.x;
        EXPECT_EQ(lists->Status_Column, p.column);
    }
    EXPECT_EQ(seen.shown, 0);
    // Below the cell's row height a press is no marker press either.
    EXPECT_FALSE(lists->LB_Addresses_CellPressed(0, 1, 3, AddressListBox::kRowHeight + 1));
    EXPECT_EQ(seen.shown, 0);
}

TEST_F(ListsEditingTest, ADoublePressEditsTheColumnPressedInTheSelectedRow) {
    Dlg_Lists* lists = openWithNames({"Mine", "Other"});
    for (int column : {0, 1}) {
        // The double press handler is given no position; the click before it supplies the row and
        // the column to edit.
        clickCell(lists, 1, column, 40, 8);
        lists->LB_Addresses_DoublePressed();
        QLineEdit* editor = lists->LB_Addresses()->openEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(lists->LB_Addresses()->currentIndex().column(), column);
        EXPECT_EQ(editor->selectedText(), column == 0 ? "http://1.example/" : "Other");
        // Closes the editor without a change, so the next round starts with no editor open.
        QTest::keyClick(editor, Qt::Key_Escape);
    }
    // A double press that leaves no row selected edits nothing.
    select(lists, {});
    lists->LB_Addresses_DoublePressed();
    EXPECT_EQ(lists->LB_Addresses()->openEditor(), nullptr);
}

TEST_F(ListsEditingTest, DroppedFilesAddTheirLinesAndRefusedFilesAreSkipped) {
    Dlg_Lists* lists = openWithNames({"Mine"});
    QTemporaryDir files;
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(files.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // The file closes when the lambda returns, so its bytes are on disk before the drop reads
        // them.
        return f.fileName();
    };
    const QString three = write(QStringLiteral("three.txt"), "http://a.example/\r\n\r\n http://b.example/ ");
    const QString fifo = files.filePath(QStringLiteral("pipe"));
    // Opening a pipe that nobody writes to blocks the reader, so a drop that tried to read this
    // one would hang the test.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString big = write(QStringLiteral("big.txt"), QByteArray(2 * 1024 * 1024, 'x'));
    const QString last = write(QStringLiteral("last.txt"), "http://c.example/");
    QMimeData data;
    // Three of the five paths give no rows: the pipe, "gone", which was never created, and the 2
    // MiB file. The last file shows that a refused one does not end the drop. From three.txt come
    // three rows, the blank line and the spaces around the second address included.
    data.setUrls({QUrl::fromLocalFile(three), QUrl::fromLocalFile(fifo), QUrl::fromLocalFile(files.filePath("gone")),
                  QUrl::fromLocalFile(big), QUrl::fromLocalFile(last)});
    drop(lists, &data);
    EXPECT_EQ(rows(lists), (QStringList{"http://0.example/|Mine|1", "http://a.example/|Default|1", "|Default|1",
                                        " http://b.example/ |Default|1", "http://c.example/|Default|1"}));
}

TEST_F(ListsEditingTest, DroppedTextAddsALineEachAndLeavesOutControlCharacters) {
    Dlg_Lists* lists = openWithNames({});
    QMimeData data;
    // The middle line holds a tab and gives no row at all, rather than a row without the tab. The
    // line break at the end leaves an empty last line, which does become a row.
    data.setText(QStringLiteral("http://a.example/\r\nhttp://b.example/\tDefault\r\nhttp://c.example/\n"));
    drop(lists, &data);
    EXPECT_EQ(rows(lists), (QStringList{"http://a.example/|Default|1", "http://c.example/|Default|1",
                                        "|Default|1"}));
}

TEST(ListsPalette, RowsAndTextFollowTheListsPalette) {
    // A selected row has one colour whatever its index, while the others alternate from grey at
    // row 0. QColor(QRgb) ignores the alpha byte, so six digits are enough for an opaque colour.
    EXPECT_EQ(AddressListBox::rowBackground(0, true), QColor(QRgb(0x2E8AF7)));
    EXPECT_EQ(AddressListBox::rowBackground(3, true), QColor(QRgb(0x2E8AF7)));
    EXPECT_EQ(AddressListBox::rowBackground(0, false), QColor(QRgb(0xF5F5F5)));
    EXPECT_EQ(AddressListBox::rowBackground(1, false), QColor(QRgb(0xFFFFFF)));
    EXPECT_EQ(AddressListBox::rowBackground(2, false), QColor(QRgb(0xF5F5F5)));
    EXPECT_EQ(AddressListBox::textColour(true), QColor(QRgb(0xFFFFFF)));
    EXPECT_EQ(AddressListBox::textColour(false), QColor(QRgb(0x000000)));
}
