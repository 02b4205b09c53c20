// The file-type map editor (categories, ticks, the Select menu) and the skip-rule editor (Add, Replace,
// Delete, their enabled states and the colours of the rows), and the pane controls that follow each
// other (depth, size rules, proxy, user agent, folder chooser).
#include "PrefsFixture.h"

#include "ui/preferences/PrefsListDelegate.h"
#include "ui/preferences/PrefsRules.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>

namespace {

// Gives the first column in display order, so comparing the result with a list checks the order of
// the types too.
QStringList childTexts(const QTreeWidgetItem* category) {
    QStringList texts;
    for (int i = 0; i < category->childCount(); ++i)
        texts << category->child(i)->text(0);
    return texts;
}

// Replaces the application's map by the given rows: description, type and file ending go to
// columns 1 to 3, the tick to column 7. Call it before open(), because the window works on its own
// copy of the map.
void setMap(Main& m, const QList<QStringList>& rows) {
    m.etx_map = TextGrid(0, 9);
    for (const QStringList& row : rows) {
        const int r = m.etx_map.appendRow();
        m.etx_map.at(r, 1) = row.at(0);
        m.etx_map.at(r, 2) = row.at(1);
        m.etx_map.at(r, 3) = row.at(2);
        // value() falls back to "1" where a row has no fourth string, so short rows start out
        // ticked; at() must not be used with an index past the end.
        m.etx_map.at(r, 7) = row.value(3, QStringLiteral("1"));
    }
}

} // namespace

// ---- File-type map ------------------------------------------------------------------------------------------

TEST_F(PrefsTest, BuiltInMapListsSixExpandedCategoriesInMapOrder) {
    Dlg_Prefs* w = open();
    QTreeWidget* list = w->LB_Map();
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Dump"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Description"));
    // The order comes from the map and not from the alphabet; the next test gets Miscellaneous on
    // top by putting one of its types first.
    const QStringList expected = {"Movies", "Binary files", "Pictures", "Text/HTML", "Audio files", "Miscellaneous"};
    // topLevelItem() returns null past the end, so the loop may run only once the count is
    // certain.
    ASSERT_EQ(list->topLevelItemCount(), 6);
    int types = 0;
    for (int i = 0; i < 6; ++i) {
        QTreeWidgetItem* category = list->topLevelItem(i);
        EXPECT_EQ(category->text(0), expected.at(i));
        EXPECT_TRUE(category->isExpanded());
        types += category->childCount();
        for (int j = 0; j < category->childCount(); ++j)
            EXPECT_EQ(category->child(j)->checkState(0), Qt::Checked);
    }
    // The total over all categories, which would notice a type that was dropped or listed twice.
    EXPECT_EQ(types, 101);
    EXPECT_EQ(childTexts(list->topLevelItem(5)), QStringList({".mod", ".ram", ".uu", ".uue"}));
    EXPECT_TRUE(childTexts(list->topLevelItem(1)).contains(QStringLiteral(".swf")));
    EXPECT_TRUE(childTexts(list->topLevelItem(0)).contains(QStringLiteral(".flv")));
    // A type row knows its map row.
    QTreeWidgetItem* gif = typeRow(w, QStringLiteral(".gif"));
    ASSERT_NE(gif, nullptr);
    // Column 2 of a type's row holds the index of its map row as text. Going back to the map
    // through it has to lead to the same file ending and description.
    EXPECT_EQ(w->etx_map.at(gif->text(2).toInt(), 3), QStringLiteral(".gif"));
    EXPECT_EQ(gif->text(1), w->etx_map.at(gif->text(2).toInt(), 1));
}

// Every major type without a category of its own is listed under Miscellaneous, and a type written in
// capitals still finds its category.
TEST_F(PrefsTest, MiscellaneousGathersEveryOtherMajorType) {
    // Five rows make two categories. The model, chemical and empty types have none of their own
    // and share Miscellaneous, which comes first because .wrl opens the map. IMAGE/PNG creates
    // Pictures, and image/gif joins it in spite of the different case.
    setMap(*App(), {{"Model", "model/vrml", ".wrl"},
                    {"Picture", "IMAGE/PNG", ".png"},
                    {"Chemical", "chemical/x-pdb", ".pdb"},
                    {"Gif", "image/gif", ".gif"},
                    {"Blank", "", ".xyz"}});
    Dlg_Prefs* w = open();
    QTreeWidget* list = w->LB_Map();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Miscellaneous"));
    EXPECT_EQ(childTexts(list->topLevelItem(0)), QStringList({".wrl", ".pdb", ".xyz"}));
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("Pictures"));
    // Column 15 of a category keeps the major type as written in the row that created it, so it
    // stays in capitals after image/gif has joined.
    EXPECT_EQ(list->topLevelItem(1)->text(15), QStringLiteral("IMAGE"));
    EXPECT_EQ(childTexts(list->topLevelItem(1)), QStringList({".png", ".gif"}));
}

TEST_F(PrefsTest, TickingATypeChangesOnlyItsFlagInTheWorkingCopy) {
    Dlg_Prefs* w = open();
    // Snapshots of both maps. Whole grids are compared below, so a change to any cell other than
    // the one flag fails as well.
    const TextGrid original = App()->etx_map;
    const TextGrid copy = w->etx_map;
    QTreeWidgetItem* gif = typeRow(w, QStringLiteral(".gif"));
    gif->setCheckState(0, Qt::Unchecked);
    // Ticking moves no rows, so this index, found in the snapshot, also holds for the window's
    // copy and, after OK, for the application's map.
    const int r = mapRow(copy, QStringLiteral(".gif"));
    TextGrid expected = copy;
    expected.at(r, 7) = QStringLiteral("0");
    EXPECT_TRUE(w->etx_map == expected);
    EXPECT_TRUE(App()->etx_map == original);

    // Collapsing and expanding rebuilds the rows once, with the ticks of the working copy.
    QTreeWidgetItem* pictures = gif->parent();
    const int rows = pictures->childCount();
    // Two rounds, because rows added without removing the old ones would show as a growing count.
    // The rebuilding may replace the gif item, so the row is looked up again afterwards, while the
    // category item is used throughout.
    for (int i = 0; i < 2; ++i) {
        pictures->setExpanded(false);
        pictures->setExpanded(true);
    }
    EXPECT_EQ(pictures->childCount(), rows);
    EXPECT_EQ(typeRow(w, QStringLiteral(".gif"))->checkState(0), Qt::Unchecked);

    // OK carries the working copy over; until then the application's map had kept its old flag.
    w->Push_Ok()->click();
    EXPECT_EQ(App()->etx_map.at(r, 7), QStringLiteral("0"));
}

TEST_F(PrefsTest, SelectMenuSetsTheFlagsOfTheChosenKind) {
    const struct {
        int tag;
        bool command;
        const char* on;       // a type that ends ticked
        const char* off;      // a type that ends unticked
    } cases[] = {
        {PrefsRules::SelectMovies, false, ".flv", ".gif"},
        {PrefsRules::SelectPictures, false, ".gif", ".mod"},
        {PrefsRules::SelectDocuments, false, ".pdf", ".mod"},
        {PrefsRules::SelectNone, true, nullptr, ".flv"},
    };
    for (const auto& c : cases) {
        // Each case gets a window of its own and cancels it, so it starts from the application's
        // map, where all types are ticked, and not from the flags the previous case left.
        Dlg_Prefs* w = open();
        menuTag = c.tag;
        commandKey = c.command;
        // Collapsed categories change too.
        typeRow(w, QStringLiteral(".mod"))->parent()->setExpanded(false);
        // The tag and the key state have to be in place by now, since the press opens the menu and
        // the choice is made during it.
        QTest::mousePress(w->BevelButton1(), Qt::LeftButton);
        // The user lets go once the menu has answered.
        QTest::mouseRelease(w->BevelButton1(), Qt::LeftButton);
        // After None no type is left ticked, so that case has no name to look up.
        if (c.on) {
            EXPECT_EQ(w->etx_map.at(mapRow(w->etx_map, QString::fromLatin1(c.on)), 7), QStringLiteral("1"));
        }
        EXPECT_EQ(w->etx_map.at(mapRow(w->etx_map, QString::fromLatin1(c.off)), 7), QStringLiteral("0")) << c.tag;
        // The flags above were read while the category of .mod was collapsed. Expanding it has to
        // produce rows that agree with them, which matters in the two cases where off is .mod
        // itself.
        typeRow(w, QStringLiteral(".mod"))->parent()->setExpanded(true);
        EXPECT_EQ(typeRow(w, QString::fromLatin1(c.off))->checkState(0), Qt::Unchecked) << c.tag;
        w->Push_Cancel()->click();
        settle();
    }
}

TEST_F(PrefsTest, SelectWithCommandKeyAddsAndTheKeyIsReadOncePerChoice) {
    Dlg_Prefs* w = open();
    // One type of the chosen kind and one of another are unticked. With the key down the choice
    // only adds: .mp3 gets its tick back, .gif stays off, and .pdf keeps the tick that a plain
    // choice of another kind would take away.
    typeRow(w, QStringLiteral(".gif"))->setCheckState(0, Qt::Unchecked);
    typeRow(w, QStringLiteral(".mp3"))->setCheckState(0, Qt::Unchecked);
    menuTag = PrefsRules::SelectSounds;
    commandKey = true;
    // Set to 0 here so that the count covers this one choice. Reading the key again for each row
    // could give a mixed result if the user let go halfway.
    commandKeyReads = 0;
    w->Interface_CM_Selector();
    EXPECT_EQ(commandKeyReads, 1);
    EXPECT_EQ(typeRow(w, QStringLiteral(".mp3"))->checkState(0), Qt::Checked);
    EXPECT_EQ(typeRow(w, QStringLiteral(".gif"))->checkState(0), Qt::Unchecked);
    EXPECT_EQ(typeRow(w, QStringLiteral(".pdf"))->checkState(0), Qt::Checked);

    // A dismissed menu changes nothing.
    const TextGrid before = w->etx_map;
    menuTag = -1;
    w->Interface_CM_Selector();
    EXPECT_TRUE(w->etx_map == before);
    // All ignores the key.
    menuTag = PrefsRules::SelectAll;
    // commandKey is still true from above. The .gif type, unticked since the start and untouched
    // by the two choices before, shows that All ticks everything all the same.
    w->Interface_CM_Selector();
    EXPECT_EQ(typeRow(w, QStringLiteral(".gif"))->checkState(0), Qt::Checked);
}

TEST_F(PrefsTest, AnEmptyMapGivesAnEmptyListAndAQuietMenu) {
    App()->etx_map = TextGrid(0, 9);
    Dlg_Prefs* w = open();
    EXPECT_EQ(w->LB_Map()->topLevelItemCount(), 0);
    EXPECT_EQ(w->Back_up.rowBound(), 0);
    menuTag = PrefsRules::SelectAll;
    // Choosing All with no rows must neither fail nor add one.
    w->Interface_CM_Selector();
    EXPECT_EQ(w->etx_map.rowBound(), 0);
}

// ---- Skip rules ----------------------------------------------------------------------------------------------

TEST_F(PrefsTest, SkipEditorAddReplaceDelete) {
    Dlg_Prefs* w = open();
    QTreeWidget* list = w->LB_SkipList();
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Condition"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("URL"));
    // Puts the enabled states of Add, Replace and Delete into three digits, in that order: "100"
    // means that only Add can be used, "001" only Delete.
    const auto buttons = [w] {
        return QString::fromLatin1("%1%2%3")
            .arg(w->Push_SkipAdd()->isEnabled())
            .arg(w->Push_SkipEdit()->isEnabled())
            .arg(w->Push_SkipRemove()->isEnabled());
    };
    EXPECT_EQ(buttons(), QStringLiteral("000"));
    // Blanks count as no text, because the address is trimmed before it is judged; Add therefore
    // stays off.
    w->ED_SkipURL()->setText(QStringLiteral("   "));
    EXPECT_EQ(buttons(), QStringLiteral("000"));

    // Add: trimmed, ticked, selected; the editor is emptied and keeps the focus.
    w->TabPanel1()->setCurrentIndex(3);
    // Index 2 stands for "contains". The new row shows the words in column 0 and keeps the number
    // as text in column 15, from which the rule is later loaded and stored.
    w->Popup_SkipCondition()->setCurrentIndex(2);
    w->ED_SkipURL()->setText(QStringLiteral("  ads.test "));
    // There is text but no selected row, so there is nothing yet to replace or delete.
    EXPECT_EQ(buttons(), QStringLiteral("100"));
    w->Push_SkipAdd()->click();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    QTreeWidgetItem* row = list->topLevelItem(0);
    EXPECT_EQ(row->text(0), QStringLiteral("contains"));
    EXPECT_TRUE(row->font(0).bold());
    EXPECT_EQ(row->text(1), QStringLiteral("ads.test"));
    EXPECT_EQ(row->text(15), QStringLiteral("2"));
    EXPECT_EQ(row->checkState(0), Qt::Checked);
    EXPECT_TRUE(row->isSelected());
    // Adding empties the editor, which turns Add and Replace off, and selects the new row, which
    // turns Delete on.
    EXPECT_EQ(buttons(), QStringLiteral("001"));
    EXPECT_EQ(w->Popup_SkipCondition()->currentIndex(), 0);
    EXPECT_TRUE(w->ED_SkipURL()->text().isEmpty());

    // A second, equal rule is a second row.
    w->ED_SkipURL()->setText(QStringLiteral("ads.test"));
    w->Push_SkipAdd()->click();
    EXPECT_EQ(list->topLevelItemCount(), 2);

    // Selecting loads the rule; Replace keeps an unticked box.
    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    // The second row was selected by its own Add, so this is a real change of selection. It loads
    // code 2 into the popup and the address into the field with all its text selected, so typing
    // replaces it. With text and a selected row, all three buttons are on.
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_EQ(w->Popup_SkipCondition()->currentIndex(), 2);
    EXPECT_EQ(w->ED_SkipURL()->text(), QStringLiteral("ads.test"));
    EXPECT_EQ(w->ED_SkipURL()->selectedText(), QStringLiteral("ads.test"));
    EXPECT_EQ(buttons(), QStringLiteral("111"));
    w->Popup_SkipCondition()->setCurrentIndex(3);
    w->ED_SkipURL()->setText(QStringLiteral("http://x.test "));
    w->Push_SkipEdit()->click();
    // Fetched again, so the checks do not depend on Replace keeping the same item.
    row = list->topLevelItem(0);
    EXPECT_EQ(row->text(0), QStringLiteral("doesn't contain"));
    EXPECT_EQ(row->text(1), QStringLiteral("http://x.test"));
    EXPECT_EQ(row->text(15), QStringLiteral("3"));
    EXPECT_EQ(row->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(row->isSelected());
    EXPECT_EQ(buttons(), QStringLiteral("001"));

    // Delete leaves no selection; deleting the last row disables everything.
    w->Push_SkipRemove()->click();
    EXPECT_EQ(list->topLevelItemCount(), 1);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_EQ(buttons(), QStringLiteral("000"));
    // Nothing is selected after a deletion, so the remaining row has to be chosen before Delete
    // can be used again.
    list->setCurrentItem(list->topLevelItem(0));
    w->Push_SkipRemove()->click();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(buttons(), QStringLiteral("000"));

    // OK stores the rules in list order, an unticked one with "0".
    w->ED_SkipURL()->setText(QStringLiteral("one"));
    w->Push_SkipAdd()->click();
    w->ED_SkipURL()->setText(QStringLiteral("two"));
    // Only the second rule chooses a condition. The first was added with the popup at 0 and is
    // stored as "0"; this one is stored as "5".
    w->Popup_SkipCondition()->setCurrentIndex(5);
    w->Push_SkipAdd()->click();
    list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    w->Push_Ok()->click();
    const TextGrid& skip = App()->Prefs_URL_Skip;
    // Rows of the grid count from 1, so a bound of 2 means that rows 1 and 2 exist. Their columns
    // hold code, address and tick.
    ASSERT_EQ(skip.rowBound(), 2);
    EXPECT_EQ(QStringList({skip.at(1, 1), skip.at(1, 2), skip.at(1, 3)}), QStringList({"0", "one", "1"}));
    EXPECT_EQ(QStringList({skip.at(2, 1), skip.at(2, 2), skip.at(2, 3)}), QStringList({"5", "two", "0"}));
}

// A rule whose code names no condition (a hand-edited file) shows none, and keeps its code until the
// user replaces it with a condition.
TEST_F(PrefsTest, UnknownSkipCodesShowNoConditionAndAreKept) {
    Main* m = App();
    m->Prefs_URL_Skip = TextGrid(0, 3);
    // "00" is in the list because turning it into a number would make it pass for the valid code
    // "0"; the empty code could go wrong in the same way.
    for (const char* code : {"7", "00", ""}) {
        const int r = m->Prefs_URL_Skip.appendRow();
        m->Prefs_URL_Skip.at(r, 1) = QString::fromLatin1(code);
        m->Prefs_URL_Skip.at(r, 2) = QStringLiteral("odd");
        m->Prefs_URL_Skip.at(r, 3) = QStringLiteral("1");
    }
    Dlg_Prefs* w = open();
    QTreeWidget* list = w->LB_SkipList();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->topLevelItem(i)->text(0), QString());
        list->setCurrentItem(list->topLevelItem(i));
        // -1 is how QComboBox says that no entry is chosen, so the editor claims no condition for
        // such a rule.
        EXPECT_EQ(w->Popup_SkipCondition()->currentIndex(), -1) << i;
    }
    // Replace without choosing a condition keeps the code; choosing one replaces it.
    w->ED_SkipURL()->setText(QStringLiteral("odder"));
    // The loop left the third row selected, the one with the empty code. The popup still stands at
    // -1, so Replace takes over the new address and leaves column 15 as it was.
    w->Push_SkipEdit()->click();
    EXPECT_EQ(list->topLevelItem(2)->text(15), QString());
    EXPECT_EQ(list->topLevelItem(2)->text(1), QStringLiteral("odder"));
    list->setCurrentItem(list->topLevelItem(0));
    w->Popup_SkipCondition()->setCurrentIndex(1);
    // Here a condition was chosen first, so the "7" of the first row gives way to "1".
    w->Push_SkipEdit()->click();
    w->Push_Ok()->click();
    EXPECT_EQ(m->Prefs_URL_Skip.at(1, 1), QStringLiteral("1"));
    // This rule was selected but not replaced, so its code has to come through loading and OK
    // letter for letter.
    EXPECT_EQ(m->Prefs_URL_Skip.at(2, 1), QStringLiteral("00"));
    EXPECT_EQ(m->Prefs_URL_Skip.at(3, 1), QString());
}

TEST_F(PrefsTest, ListRowsKeepTheirPaletteAndAddressColours) {
    Main* m = App();
    m->Prefs_URL_Skip = TextGrid(0, 3);
    for (const char* address : {"HTTP://ads.test/", "https://ads.test/"}) {
        const int r = m->Prefs_URL_Skip.appendRow();
        m->Prefs_URL_Skip.at(r, 1) = QStringLiteral("0");
        m->Prefs_URL_Skip.at(r, 2) = QString::fromLatin1(address);
        m->Prefs_URL_Skip.at(r, 3) = QStringLiteral("1");
    }
    Dlg_Prefs* w = open();
    auto* delegate = dynamic_cast<PrefsListDelegate*>(w->LB_SkipList()->itemDelegate());
    // The colours are asked from the list's own delegate; with any other delegate there would be
    // no cellText() to call.
    ASSERT_NE(delegate, nullptr);
    QAbstractItemModel* model = w->LB_SkipList()->model();
    // Both states are tried because address colours must not depend on the selection. "HTTP" in
    // capitals still counts as http and is blue and underlined; https is orange without a line.
    for (bool selected : {false, true}) {
        const auto blue = delegate->cellText(model->index(0, 1), selected);
        EXPECT_EQ(blue.colour, QColor(QRgb(0x003DB8)));
        EXPECT_TRUE(blue.underline);
        const auto orange = delegate->cellText(model->index(1, 1), selected);
        EXPECT_EQ(orange.colour, QColor(QRgb(0xC83400)));
        EXPECT_FALSE(orange.underline);
        // The condition column, unlike the address, does follow the selection: white when selected
        // and black otherwise.
        EXPECT_EQ(delegate->cellText(model->index(0, 0), selected).colour,
                  selected ? QColor(QRgb(0xFFFFFF)) : QColor(QRgb(0x000000)));
    }
    for (QTreeWidget* list : {w->LB_SkipList(), w->LB_Map()}) {
        // Qt uses the Inactive group while the window is not active, so this keeps a selected row
        // in the same blue when the user turns to another window.
        EXPECT_EQ(list->palette().color(QPalette::Inactive, QPalette::Highlight), QColor(QRgb(0x2E8AF7)));
        EXPECT_EQ(list->palette().color(QPalette::Base), QColor(QRgb(0xF5F5F5)));
        EXPECT_EQ(list->palette().color(QPalette::AlternateBase), QColor(QRgb(0xFFFFFF)));
        EXPECT_TRUE(list->alternatingRowColors());
    }
}

// ---- Pane controls ---------------------------------------------------------------------------------------------

TEST_F(PrefsTest, DepthBoxSliderAndLabelFollowEachOther) {
    App()->Prefs_DephLevel = 500;
    Dlg_Prefs* w = open();
    w->CK_DephLevel()->setChecked(false);
    EXPECT_TRUE(w->Slider_Depth()->isEnabled());
    // The stored 500 does not fit the slider's range of 0 to 30, and unticking the box shows 1
    // instead.
    EXPECT_EQ(w->ST_DephValue()->text(), QStringLiteral("1"));
    w->Slider_Depth()->setValue(17);
    EXPECT_EQ(w->ST_DephValue()->text(), QStringLiteral("17"));
    // Ticking the box takes the limit away: the slider is switched off and goes to 0, and the
    // label shows the infinity sign. The 17 is not remembered, so unticking leaves 0.
    w->CK_DephLevel()->setChecked(true);
    EXPECT_FALSE(w->Slider_Depth()->isEnabled());
    EXPECT_EQ(w->Slider_Depth()->value(), 0);
    EXPECT_EQ(w->ST_DephValue()->text(), QStringLiteral("∞"));
    w->CK_DephLevel()->setChecked(false);
    EXPECT_EQ(w->ST_DephValue()->text(), QStringLiteral("0"));
    // The thumb moved by keys follows the line step and never leaves 0..30.
    w->Slider_Depth()->setValue(30);
    // At the upper end a step to the right has nowhere to go, and the label must not run ahead of
    // the slider.
    QTest::keyClick(w->Slider_Depth(), Qt::Key_Right);
    EXPECT_EQ(w->Slider_Depth()->value(), 30);
    EXPECT_EQ(w->ST_DephValue()->text(), QStringLiteral("30"));
}

TEST_F(PrefsTest, BandwidthSliderComesToRestOnTens) {
    Dlg_Prefs* w = open();
    // Pairs of the value set and the value kept. Halves go up, so 44 gives 40 but 45 gives 50, and
    // 95 reaches the end at 100.
    const int cases[][2] = {{0, 0}, {4, 0}, {5, 10}, {44, 40}, {45, 50}, {95, 100}, {100, 100}};
    for (const auto& c : cases) {
        w->Slider_Bandwidth()->setValue(c[0]);
        // Read straight after setValue(), so the rounding has to happen within that call and not
        // when the mouse is released.
        EXPECT_EQ(w->Slider_Bandwidth()->value(), c[1]) << c[0];
    }
}

TEST_F(PrefsTest, SizeRuleControlsFollowTheirBoxes) {
    Dlg_Prefs* w = open();
    // One digit for each control: three for the first rule, one for the second rule's box, three
    // for the second rule.
    const auto states = [w] {
        QString s;
        for (QWidget* c : std::initializer_list<QWidget*>{w->Popup_Size1(), w->ED_Size1(), w->Popup_SizeUnit1(),
                                                          w->CK_Size2(), w->Popup_Size2(), w->ED_Size2(),
                                                          w->Popup_SizeUnit2()})
            s += c->isEnabled() ? u'1' : u'0';
        return s;
    };
    EXPECT_EQ(states(), QStringLiteral("0000000"));
    w->CK_Size1()->setChecked(true);
    // The first box enables its own three controls and the second box; the last three wait for a
    // tick in that box.
    EXPECT_EQ(states(), QStringLiteral("1111000"));
    w->CK_Size2()->setChecked(true);
    EXPECT_EQ(states(), QStringLiteral("1111111"));
    w->CK_Size1()->setChecked(false);
    EXPECT_EQ(states(), QStringLiteral("0000000"));
    // Switching the first rule off disables the second box without clearing it, which is why
    // ticking the first one again brings all seven back.
    EXPECT_TRUE(w->CK_Size2()->isChecked());
    w->CK_Size1()->setChecked(true);
    EXPECT_EQ(states(), QStringLiteral("1111111"));
    // Ticked by code while the first rule is off: the second rule's controls follow their own box.
    w->CK_Size1()->setChecked(false);
    // Unticked first, because setChecked(true) on a box that is already ticked changes nothing and
    // sends no signal.
    w->CK_Size2()->setChecked(false);
    w->CK_Size2()->setChecked(true);
    // A disabled box ignores the user but not setChecked(). Its handler looks at its own tick
    // alone, so the last three controls come on while the first four stay off.
    EXPECT_EQ(states(), QStringLiteral("0000111"));
}

TEST_F(PrefsTest, ProxyBoxEnablesItsSevenControlsAndKeepsTheirTexts) {
    Dlg_Prefs* w = open();
    // The four fields and the three labels beside them, since a label has to turn grey together
    // with its field.
    const QList<QWidget*> controls = {w->ED_ProxyUrl(),  w->ED_ProxyPort(),   w->ED_ProxyUserID(),
                                      w->ED_ProxyPassword(), w->ST_ProxyPort(), w->ST_ProxyUserID(),
                                      w->ST_ProxyPassword()};
    for (QWidget* c : controls)
        EXPECT_FALSE(c->isEnabled());
    w->CK_UseProxy()->setChecked(true);
    for (QWidget* c : controls)
        EXPECT_TRUE(c->isEnabled());
    // Text with unusual characters in front, to show that switching the proxy off leaves the field
    // exactly as it was filled.
    w->ED_ProxyUrl()->setText(QStringLiteral("\xEF\xBB\xBFproxy.test"));
    w->CK_UseProxy()->setChecked(false);
    for (QWidget* c : controls)
        EXPECT_FALSE(c->isEnabled());
    EXPECT_EQ(w->ED_ProxyUrl()->text(), QStringLiteral("\xEF\xBB\xBFproxy.test"));
}

TEST_F(PrefsTest, UserAgentEmptyRowsGiveTheFirstAgentAndTypedTextStays) {
    Dlg_Prefs* w = open();
    QComboBox* box = w->ED_UserAgent();
    // These rows of the list are empty. Choosing one puts the first agent's text into the box, so
    // the user never ends up with an empty agent this way.
    for (int row : {4, 9, 15}) {
        box->setCurrentIndex(row);
        EXPECT_EQ(box->currentText(), QStringLiteral("Mozilla/3.0 (Macintosh; I; PPC)")) << row;
        // Takes the choice back, so that each row is picked from the same state.
        box->setCurrentIndex(-1);
    }
    box->setCurrentIndex(18);
    EXPECT_EQ(box->currentText(), QStringLiteral("Mozilla (X11; I; Linux 2.0.32 i586)"));
    box->setEditText(QStringLiteral("Robot/9"));
    // Typed text stays in the edit field and is not added to the list as a new row.
    EXPECT_EQ(box->count(), 20);
    w->Push_Ok()->click();
    EXPECT_EQ(App()->Prefs_UserAgent, QStringLiteral("Robot/9"));
}

TEST_F(PrefsTest, FolderChooserFillsThePathOnlyWhenAFolderIsChosen) {
    Dlg_Prefs* w = open();
    const QString before = w->ED_DownloadFolderPath()->text();
    EXPECT_TRUE(w->ED_DownloadFolderPath()->isReadOnly());
    // An empty answer stands for a chooser closed without a choice: the request is counted, but
    // the path stays.
    chosenFolder.clear();
    w->PB_DownloadFolder()->click();
    EXPECT_EQ(folderRequests, 1);
    EXPECT_EQ(w->ED_DownloadFolderPath()->text(), before);
    // The folder need not exist; the field takes over the path as the chooser gives it.
    chosenFolder = dir.path() + QStringLiteral("/Mirror");
    w->PB_DownloadFolder()->click();
    EXPECT_EQ(w->ED_DownloadFolderPath()->text(), chosenFolder);
    EXPECT_EQ(App()->Prefs_Download_Path, before) << "nothing is stored before OK";
}
