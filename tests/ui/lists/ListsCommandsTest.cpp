// The lists window's rows: loading and saving them, the toolbar's commands, saving when the window is
// deactivated or closed, and the main window's address box that follows.
#include "ListsFixture.h"

#include "app/Menu.h"
#include "common/Texts.h"
#include "settings/CredentialStore.h"
#include "settings/SettingsStore.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

namespace {

// Takes every row of the box, so the blank row and "Clear Menu" that follow the list names are
// part of what the tests compare.
QStringList boxRows(Dlg_Harvelon* w) {
    QStringList r;
    for (int i = 0; i < w->CB_URL()->count(); ++i)
        r << w->CB_URL()->itemText(i);
    return r;
}

// Clicks the real button, so a disabled item does nothing. Calling ToolbarLists_Pressed directly,
// as other tests do, passes that by. A failed assertion leaves only this helper; the test goes on.
void clickTool(Dlg_Lists* lists, QAction* item) {
    QWidget* button = lists->ToolbarLists()->widgetForAction(item);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Shows the window and makes it the active one.
void activate(QWidget* w) {
    w->show();
    w->activateWindow();
    // The window system activates windows in its own time. Waiting matters also for the window
    // that was active before, since its deactivation is what makes the lists window save.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 5000));
}

} // namespace

TEST_F(ListsWindowTest, RowsLoadFromTheSettingsAndSaveBackUntrimmedWithoutBlankAddresses) {
    // The third value is the enabled flag, and only "1" means on. The empty value and "yes" below
    // load as off and are written back as "0". Rows are compared as address|list name|flag.
    addEntry(QStringLiteral(" http://a.example/ "), QStringLiteral(" Mine "), QStringLiteral("1"));
    addEntry(QStringLiteral("http://b.example/"), QString(), QStringLiteral("0"));
    addEntry(QStringLiteral("http://c.example/"), QStringLiteral("Other"), QString());
    addEntry(QStringLiteral("http://d.example/"), QStringLiteral("Other"), QStringLiteral("yes"));
    addEntry(QStringLiteral("   "), QStringLiteral("Blank"), QStringLiteral("1"));
    Dlg_Lists* lists = openLists();
    const QStringList loaded{" http://a.example/ | Mine |1", "http://b.example/||0", "http://c.example/|Other|0",
                             "http://d.example/|Other|0", "   |Blank|1"};
    EXPECT_EQ(rows(lists), loaded);

    // Saving leaves out the row whose address is only blanks but does not trim the others: the
    // first row keeps the blanks around its address and its name.
    lists->SaveList();
    const QStringList stored{" http://a.example/ | Mine |1", "http://b.example/||0", "http://c.example/|Other|0",
                             "http://d.example/|Other|0"};
    EXPECT_EQ(entries(), stored);
    EXPECT_EQ(App()->Prefs_URL_List.colBound(), 5);
    EXPECT_EQ(savedLines(), stored);
    // The blank row stays on screen until the window is opened again.
    EXPECT_EQ(rows(lists), loaded);
    // The rows are read when a window is created, so the old window has to go before the stored
    // state can be seen on screen.
    delete lists;
    EXPECT_EQ(rows(openLists()), stored);
}

TEST_F(ListsWindowTest, AnEmptyListSavesNoEntryLine) {
    addEntry(QStringLiteral("http://a.example/"), QStringLiteral("Mine"));
    Dlg_Lists* lists = openLists();
    lists->LB_Addresses()->clear();
    // Saving replaces the stored entries with the rows on screen, so an emptied list removes the
    // entry loaded before. The grid keeps its column bound of 5 even without rows.
    lists->SaveList();
    EXPECT_EQ(App()->Prefs_URL_List.rowBound(), 0);
    EXPECT_EQ(App()->Prefs_URL_List.colBound(), 5);
    EXPECT_EQ(savedLines(), QStringList());
}

TEST_F(ListsWindowTest, NewAddsADefaultRowAndOpensItsAddressForTyping) {
    Dlg_Lists* lists = openLists();
    activate(lists);
    clickTool(lists, lists->ToolbarLists()->NewButton);
    EXPECT_EQ(rows(lists), QStringList{"|Default|1"});
    QLineEdit* editor = lists->LB_Addresses()->openEditor();
    ASSERT_NE(editor, nullptr);
    // Column 0 is the address and column 1 the list name. A new row has a name and is enabled
    // already, so only the address is left to type.
    EXPECT_EQ(lists->LB_Addresses()->currentIndex().column(), 0);
    QTest::keyClicks(editor, QStringLiteral("http://typed.example/"));
    // Saved while still typing: what is in the editor counts.
    lists->SaveList();
    EXPECT_EQ(entries(), QStringList{"http://typed.example/|Default|1"});
    // A second New whose address stays empty is not stored.
    clickTool(lists, lists->ToolbarLists()->NewButton);
    // The new row has a name and a flag, but an empty address alone is enough to keep it out of
    // the saved lines.
    lists->SaveList();
    EXPECT_EQ(savedLines(), QStringList{"http://typed.example/|Default|1"});
}

TEST_F(ListsWindowTest, EditDeleteAndDuplicateFollowTheSelectionAndNeedOne) {
    for (int i = 0; i < 3; ++i)
        addEntry(QStringLiteral("http://%1.example/").arg(i), QStringLiteral("L"));
    Dlg_Lists* lists = openLists();
    Toolbar_Lists* bar = lists->ToolbarLists();
    const QList<QAction*> needSelection{bar->EditButton, bar->DeleteButton, bar->DuplicateButton};
    for (QAction* a : needSelection)
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(bar->NewButton->isEnabled());

    // The prepared answer agrees to any question. If Delete asked in spite of the empty selection,
    // a row would go or an alert would be recorded, and the checks below would fail.
    qvToolbox::ScopedAlertAnswer answer(qvToolbox::kAlertChoiceAction);
    for (QAction* a : needSelection)
        lists->ToolbarLists_Pressed(a);
    EXPECT_EQ(rows(lists).size(), 3);
    EXPECT_EQ(lists->LB_Addresses()->openEditor(), nullptr);
    EXPECT_TRUE(answer.alerts().isEmpty());

    // With several rows selected, Edit opens the first of them, here row 0. Its whole address is
    // selected, so typing replaces it.
    select(lists, {0, 2});
    for (QAction* a : needSelection)
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    lists->ToolbarLists_Pressed(bar->EditButton);
    ASSERT_NE(lists->LB_Addresses()->openEditor(), nullptr);
    EXPECT_EQ(lists->LB_Addresses()->openEditor()->text(), "http://0.example/");
    EXPECT_EQ(lists->LB_Addresses()->openEditor()->selectedText(), "http://0.example/");
    select(lists, {});
    for (QAction* a : needSelection)
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
}

TEST_F(ListsWindowTest, DuplicateAppendsCopiesFromTheLastSelectedRowUp) {
    // Row 5 is the only disabled one, which shows that a copy takes over the flag as well as the
    // address and the name.
    for (int i = 0; i < 7; ++i)
        addEntry(QStringLiteral("http://%1.example/").arg(i), QStringLiteral("L%1").arg(i),
                 i == 5 ? QStringLiteral("0") : QStringLiteral("1"));
    Dlg_Lists* lists = openLists();
    select(lists, {2, 5});
    lists->ToolbarLists_Pressed(lists->ToolbarLists()->DuplicateButton);
    const QStringList r = rows(lists);
    ASSERT_EQ(r.size(), 9);
    // The seven rows have indexes 0 to 6. Row 5, the last selected, is copied first and lands at
    // 7, then row 2 at 8. The selection stays on the originals.
    EXPECT_EQ(r.at(7), "http://5.example/|L5|0");
    EXPECT_EQ(r.at(8), "http://2.example/|L2|1");
    EXPECT_EQ(lists->LB_Addresses()->selectedRows(), (QList<int>{2, 5}));
}

TEST_F(ListsWindowTest, DeleteAsksAndRemovesOnlyOnOk) {
    // One selected row is named in the question with its blanks untrimmed; several rows get a
    // general question. Only answer 1 deletes, while 0 and 2 leave every row. The last case
    // selects a row with a blank address, which goes without a question, so its answer of 0 is
    // never used.
    const struct {
        QList<int> selected;
        qint64 answer;
        QString question; // empty: no question
        QStringList left;
    } cases[] = {
        {{1}, 1, QStringLiteral("Do you really want to remove \"  http://b.example/ \"?"), {"a", "c", "blank"}},
        {{0, 2}, 1, QStringLiteral("Are you sure you want to remove selected items?"), {"b", "blank"}},
        {{0, 2}, 0, QStringLiteral("Are you sure you want to remove selected items?"), {"a", "b", "c", "blank"}},
        {{1}, 2, QStringLiteral("Do you really want to remove \"  http://b.example/ \"?"), {"a", "b", "c", "blank"}},
        {{3}, 0, QString(), {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        // Each case needs the full four rows again. The settings are refilled and the old window
        // deleted, because a window that is already open would still show what the previous case
        // left.
        App()->Prefs_URL_List = TextGrid(0, 5);
        addEntry(QStringLiteral("http://a.example/"), QStringLiteral("a"));
        addEntry(QStringLiteral("  http://b.example/ "), QStringLiteral("b"));
        addEntry(QStringLiteral("http://c.example/"), QStringLiteral("c"));
        addEntry(QStringLiteral("  "), QStringLiteral("blank"));
        delete Dlg_Lists::existing();
        Dlg_Lists* lists = openLists();
        select(lists, c.selected);
        // Made anew in each round, so the alerts counted below belong to this case only.
        qvToolbox::ScopedAlertAnswer answer(c.answer);
        lists->ToolbarLists_Pressed(lists->ToolbarLists()->DeleteButton);
        QStringList names;
        // The list name is the second of the three parts of a row, and here it serves as a short
        // label for the row.
        for (const QString& row : rows(lists))
            names << row.section(u'|', 1, 1);
        SCOPED_TRACE(c.question.toStdString() + " answer " + std::to_string(c.answer));
        EXPECT_EQ(names, c.left);
        if (c.question.isEmpty()) {
            EXPECT_TRUE(answer.alerts().isEmpty());
            continue;
        }
        // Stops the test when no alert was recorded, since first() below needs one.
        ASSERT_EQ(answer.alerts().size(), 1);
        const qvToolbox::AlertRequest& a = answer.alerts().first();
        EXPECT_EQ(a.icon, qvToolbox::kAlertIconQuestion);
        EXPECT_EQ(a.title, "Caution");
        EXPECT_EQ(a.message, c.question);
        EXPECT_EQ(a.explanation, QString());
        EXPECT_EQ(a.actionCaption, "OK");
        EXPECT_EQ(a.cancelCaption, "Cancel");
        EXPECT_TRUE(a.showCancel);
        EXPECT_FALSE(a.showAlt);
        EXPECT_FALSE(a.beep);
    }
}

TEST_F(ListsWindowTest, SelectAllWithTheListFocusedThenDeleteEmptiesTheList) {
    for (int i = 0; i < 4; ++i)
        addEntry(QStringLiteral("http://%1.example/").arg(i), QStringLiteral("L"));
    Dlg_Lists* lists = openLists();
    activate(lists);
    lists->LB_Addresses()->setFocus();
    // Select All is meant for the focused control, so the command must not be sent before the list
    // really has the focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lists->focusWidget() == lists->LB_Addresses(); }, 2000));
    Menu::instance().setFrontWindowOverride(lists);
    EXPECT_TRUE(Menu::instance().Invoke(QStringLiteral("EditSelectAllMenu"), lists));
    EXPECT_EQ(lists->LB_Addresses()->selectedRows(), (QList<int>{0, 1, 2, 3}));
    qvToolbox::ScopedAlertAnswer answer(qvToolbox::kAlertChoiceAction);
    // The click goes through the real button, which is enabled only because Select All has changed
    // the selection.
    clickTool(lists, lists->ToolbarLists()->DeleteButton);
    ASSERT_EQ(answer.alerts().size(), 1);
    EXPECT_EQ(answer.alerts().first().message, "Are you sure you want to remove selected items?");
    EXPECT_EQ(lists->LB_Addresses()->rowCount(), 0);
}

TEST_F(ListsWindowTest, LeavingTheWindowSavesAndTheOpenerOffersEachEnabledListNameOnce) {
    Dlg_Harvelon* w = open();
    activate(w);
    Dlg_Lists* lists = openLists(w);
    activate(lists);
    // The rows cover what the address box has to sort out: "MINE" repeats "Mine" in other letters
    // and is offered once in the first spelling, a disabled list is not offered, and neither is a
    // blank name. All of them are still saved.
    lists->AddURL(QStringLiteral("http://1.example/"), QStringLiteral("Mine"), true);
    lists->AddURL(QStringLiteral("http://2.example/"), QStringLiteral("MINE"), true);
    lists->AddURL(QStringLiteral("http://3.example/"), QStringLiteral("Off"), false);
    lists->AddURL(QStringLiteral("http://4.example/"), QStringLiteral("  "), true);
    lists->AddURL(QStringLiteral("http://5.example/"), QStringLiteral("Two"), true);
    // Typing into a new row when the user turns to the main window.
    clickTool(lists, lists->ToolbarLists()->NewButton);
    ASSERT_NE(lists->LB_Addresses()->openEditor(), nullptr);
    QTest::keyClicks(lists->LB_Addresses()->openEditor(), QStringLiteral("http://6.example/"));

    // Activating the main window deactivates the lists window. That takes over the address still
    // being typed, saves the rows and refreshes the opener's box, which is why "Default" is
    // offered, in the order in which the names first appear in the rows.
    activate(w);
    EXPECT_EQ(boxRows(w), (QStringList{"Mine", "Two", "Default", "", "Clear Menu"}));
    EXPECT_EQ(savedLines(), (QStringList{"http://1.example/|Mine|1", "http://2.example/|MINE|1",
                                         "http://3.example/|Off|0", "http://4.example/|  |1",
                                         "http://5.example/|Two|1", "http://6.example/|Default|1"}));
}

TEST_F(ListsWindowTest, ClosingStoresTheWindowStateAndTheRows) {
    Dlg_Harvelon* w = open();
    Dlg_Lists* lists = openLists(w);
    activate(lists);
    lists->AddURL(QStringLiteral("http://a.example/"), QStringLiteral("Mine"), true);
    // The toolbar stands above the area the stored size measures.
    lists->resize(QSize(500, 420) + (lists->size() - lists->ContentSize()));
    lists->move(40, 60);
    lists->SetSort(1, -1);
    // The guard turns null when the window is destroyed, which shows that closing deletes it and
    // does not merely hide it. From there on lists must not be used.
    QPointer<Dlg_Lists> guard(lists);
    lists->close();
    settle();
    EXPECT_TRUE(guard.isNull());
    const Main& m = *App();
    EXPECT_EQ(m.Prefs_ListWindow_Left, 40);
    EXPECT_EQ(m.Prefs_ListWindow_Top, 60);
    EXPECT_EQ(m.Prefs_ListWindow_Width, 500);
    EXPECT_EQ(m.Prefs_ListWindow_Height, 420);
    EXPECT_EQ(m.Prefs_ListWindow_ListSortColumn, 1);
    EXPECT_EQ(m.Prefs_ListWindow_ListSortDirection, -1);
    EXPECT_EQ(savedLines(), QStringList{"http://a.example/|Mine|1"});
    EXPECT_EQ(boxRows(w), (QStringList{"Mine", "", "Clear Menu"}));
    // The next use opens a new window from the stored state.
    Dlg_Lists* again = openLists(w);
    // The size, the sorting and the rows come back from the settings, since the first window no
    // longer exists.
    EXPECT_EQ(again->ContentSize(), QSize(500, 420));
    EXPECT_EQ(again->SortColumn(), 1);
    EXPECT_EQ(again->SortDirection(), -1);
    EXPECT_EQ(rows(again), QStringList{"http://a.example/|Mine|1"});
}

TEST_F(ListsWindowTest, AClosedOpenerIsSkippedAndTheRowsAreStillSaved) {
    Dlg_Harvelon* w = open();
    Dlg_Lists* lists = openLists(w);
    ASSERT_EQ(lists->ParentWindow.data(), w);
    lists->AddURL(QStringLiteral("http://a.example/"), QStringLiteral("Mine"), true);
    w->close();
    settle();
    // ParentWindow clears itself when the main window is destroyed. Saving must check it before
    // refreshing the address box, and must write the rows either way.
    ASSERT_TRUE(lists->ParentWindow.isNull());
    lists->SaveList();
    EXPECT_EQ(savedLines(), QStringList{"http://a.example/|Mine|1"});
    // A window opened with no main window behind it saves just the same.
    delete lists;
    lists = openLists(nullptr);
    lists->AddURL(QStringLiteral("http://b.example/"), QStringLiteral("Other"), false);
    lists->close();
    settle();
    // The second window loaded the stored row when it was opened, so closing it writes that row
    // together with the new one.
    EXPECT_EQ(savedLines(), (QStringList{"http://a.example/|Mine|1", "http://b.example/|Other|0"}));
}

TEST_F(ListsWindowTest, TabsAndLineBreaksNeverReachAStoredEntry) {
    Dlg_Lists* lists = openLists();
    activate(lists);
    // AddURL turns the tab and the line break into blanks at once; the editor's text below goes
    // through the same cleaning when it is taken over by the save.
    lists->AddURL(QStringLiteral("http://a.example/\tx"), QStringLiteral("My\nlist"), true);
    lists->AddURL(QStringLiteral("http://b.example/"), QStringLiteral("B"), true);
    // Row 1, column 1 is the list name of the second entry.
    lists->LB_Addresses()->editCell(1, 1);
    QLineEdit* editor = lists->LB_Addresses()->openEditor();
    ASSERT_NE(editor, nullptr);
    // What a paste can put into the editor.
    editor->setText(QStringLiteral("Pasted\tname\r\n"));
    lists->SaveList();
    // Each character gives one blank, so the CR and LF at the end of the pasted name leave two.
    EXPECT_EQ(entries(), (QStringList{"http://a.example/ x|My list|1", "http://b.example/|Pasted name  |1"}));
}

namespace {
// A credential store that, like a keyring's unlock prompt, takes the focus away while it is asked.
class PromptingStore : public CredentialStore {
public:
    std::function<void()> prompt;
    int calls = 0;

protected:
    // Calls the prompt before returning, so it runs in the middle of the save that asked. Only
    // operations other than reading are counted and prompt; a read reports that nothing was found.
    void perform(Op op, const QString&, Answer answer) override {
        if (op != Op::Read) {
            ++calls;
            if (prompt) prompt();
        }
        // The answer is queued and so arrives from the event loop, never from inside perform.
        // Tying it to this object drops the answer if the store is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [answer, op] {
                answer(Outcome{op == Op::Read ? Status::NotFound : Status::Found, {}});
            },
            Qt::QueuedConnection);
    }
};
} // namespace

TEST_F(ListsWindowTest, ASaveThatDeactivatesTheWindowStartsNoSecondSave) {
    auto store = std::make_shared<PromptingStore>();
    SettingsStore::setCredentialStore(store);
    // Both flags belong to the shared App object, so their values are kept and put back after the
    // save. No assertion that could leave the test early stands in between.
    const bool unread = App()->Prefs_ProxyPasswordUnread;
    const bool pending = App()->Prefs_ProxyPasswordPending;
    App()->Prefs_ProxyPasswordUnread = false;
    App()->Prefs_ProxyPasswordPending = false;
    Dlg_Lists* lists = openLists();
    lists->AddURL(QStringLiteral("http://a.example/"), QStringLiteral("Mine"), true);
    // Stands in for the focus moving to a prompt: the window is told of its deactivation while
    // SaveList is still running. Without a guard that would start another save, which would prompt
    // again in turn.
    store->prompt = [lists] { lists->Event_Deactivated(); };
    lists->SaveList();
    App()->Prefs_ProxyPasswordUnread = unread;
    App()->Prefs_ProxyPasswordPending = pending;
    // One call means that the nested deactivation did not reach the store again, and the row is
    // still written once.
    EXPECT_EQ(store->calls, 1);
    EXPECT_EQ(savedLines(), QStringList{"http://a.example/|Mine|1"});
}
