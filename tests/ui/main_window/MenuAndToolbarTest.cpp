// The menu items and the toolbar as the crawl state and the address box's focus change.
#include "WindowFixture.h"

#include "app/Menu.h"
#include "common/Texts.h"
#include "ui/main_window/MenuState.h"
#include "ui/main_window/Toolbar_Main.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Feeds ComputeMenuState plain values, so the rules are checked without a window. The first table
// varies the button caption and the paused flag, the second varies focus, text and undo buffer.
TEST(MenuStateTable, FollowsCrawlStateAndFocus) {
    const QString dump = Multilingua::kDump(), cancel = kStandardButtons::kCancelBtn(),
                  resume = kStandardButtons::kResumeBtn(), cancelling = Multilingua::kCancelling();
    struct Case {
        const char* what;
        QString caption;
        bool paused;
        QString dumpText, dumpKey;
        bool pauseEnabled;
        QString pauseKey;
        bool prefsEnabled;
    };
    // The Dump item changes its role with the state, and the P key moves with it. While running, P
    // belongs to Pause. While paused, Dump reads Resume and takes P, so Pause must give it up or
    // two items would claim the same key.
    const QList<Case> cases = {
        {"idle", dump, false, dump, "K", false, "P", true},
        {"running", cancel, false, cancel, ".", true, "P", false},
        {"paused", resume, true, resume, "P", false, "", false},
        {"cancelling counts as idle", cancelling, false, dump, "K", false, "P", true},
    };
    for (const Case& c : cases) {
        const MenuState s = ComputeMenuState(c.caption, c.paused, false, QString(), QString());
        EXPECT_EQ(s.dumpText, c.dumpText) << c.what;
        EXPECT_EQ(s.dumpShortcut, c.dumpKey) << c.what;
        EXPECT_EQ(s.pauseEnabled, c.pauseEnabled) << c.what;
        EXPECT_EQ(s.pauseShortcut, c.pauseKey) << c.what;
        EXPECT_EQ(s.preferencesEnabled, c.prefsEnabled) << c.what;
        // These three items stay enabled in all four states, even while a crawl runs.
        EXPECT_TRUE(s.dumpEnabled && s.closeEnabled && s.showDownloadFolderEnabled) << c.what;
    }

    struct Edit {
        bool focused;
        QString text, undo;
        bool selectAll, undoEnabled;
    };
    // Select All needs the focus and some text. Undo needs the focus, a buffer that is not empty
    // and a text that differs from it: an emptied box can be undone but not selected, while "x"
    // with an empty buffer can be selected but not undone.
    for (const Edit& e :
         {Edit{true, "", "http://a/", false, true}, Edit{true, "http://a/", "http://a/", true, false},
          Edit{true, "http://b/", "http://a/", true, true}, Edit{true, "x", "", true, false},
          Edit{false, "http://b/", "http://a/", false, false}}) {
        const MenuState s = ComputeMenuState(dump, false, e.focused, e.text, e.undo);
        EXPECT_EQ(s.selectAllEnabled, e.selectAll) << e.text.toStdString();
        EXPECT_EQ(s.undoEnabled, e.undoEnabled) << e.text.toStdString();
    }
    EXPECT_EQ(CommandShortcut(QStringLiteral("K")), QKeySequence(Qt::CTRL | Qt::Key_K));
    EXPECT_EQ(CommandShortcut(QStringLiteral(".")), QKeySequence(Qt::CTRL | Qt::Key_Period));
    // An empty key gives an empty sequence, which is how Pause loses its shortcut while paused.
    EXPECT_TRUE(CommandShortcut(QString()).isEmpty());
}

namespace {
// A snapshot of the toolbar buttons that change with the crawl. The defaulted comparison lets one
// EXPECT_EQ check all fields at once.
struct Tools {
    bool dump, pause, stop, auth, prefs;
    QString dumpCaption;
    bool operator==(const Tools&) const = default;
};
// GoogleTest finds this function through the namespace of Tools and uses it to print a failed
// comparison. Without it the message would show raw bytes.
void PrintTo(const Tools& t, std::ostream* os) {
    *os << "dump=" << t.dump << " pause=" << t.pause << " stop=" << t.stop << " auth=" << t.auth
        << " prefs=" << t.prefs << " caption=" << t.dumpCaption.toStdString();
}
// The values are matched to the fields by position. Five of them are bool, so a swapped pair would
// compile without complaint; keep the order the same as in Tools.
Tools tools(Dlg_Harvelon* w) {
    Toolbar_Main* t = w->ToolbarMain();
    return {t->DumpButton->isEnabled(),        t->PauseButton->isEnabled(),
            t->StopButton->isEnabled(),        t->AuthenticationButton->isEnabled(),
            t->PreferencesButton->isEnabled(), t->DumpButton->text()};
}
} // namespace

// Walks one window through idle, running, paused and back to idle. Each step builds on the one
// before, so the order of the presses cannot be changed.
TEST_F(WindowTest, ToolbarAndMenusFollowEveryCrawlState) {
    Dlg_Harvelon* w = open();
    // Tells the menus which window is in front, so the menu items can be checked without the
    // platform activating the window.
    Menu::instance().setFrontWindowOverride(w);
    const QString dump = Multilingua::kDump(), resume = kStandardButtons::kResumeBtn();
    EXPECT_EQ(tools(w), (Tools{true, false, false, true, true, dump})) << "opened";

    w->Event_Activated();
    EXPECT_EQ(tools(w), (Tools{true, false, false, true, true, dump})) << "activated while idle";

    // A loopback address is well formed, so the crawl starts, yet no request leaves the machine.
    w->CB_URL()->setEditText(QStringLiteral("http://127.0.0.1:1/"));
    w->ToolbarMain_Pressed(w->ToolbarMain()->DumpButton);
    // The button and the menu item part ways while running: the button keeps the Dump caption and
    // is disabled, with Stop taking over, whereas the menu item turns into Cancel and stays
    // usable.
    EXPECT_EQ(tools(w), (Tools{false, true, true, false, false, dump})) << "started";
    EXPECT_EQ(w->DumpDump()->text(), kStandardButtons::kCancelBtn());
    EXPECT_EQ(w->DumpDump()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Period));
    EXPECT_TRUE(w->DumpPause()->isEnabled());
    EXPECT_FALSE(w->EditPreferences()->isEnabled());
    EXPECT_FALSE(w->CK_Auth()->isEnabled());
    EXPECT_FALSE(w->CB_URL()->isEnabled());

    w->ToolbarMain_Pressed(w->ToolbarMain()->PauseButton);
    // Paused re-enables the Dump button as Resume. Login and preferences stay locked, because the
    // crawl is only halted and not over.
    EXPECT_EQ(tools(w), (Tools{true, false, true, false, false, resume})) << "paused";
    EXPECT_EQ(w->DumpDump()->text(), resume);
    EXPECT_EQ(w->DumpDump()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_FALSE(w->DumpPause()->isEnabled());
    EXPECT_TRUE(w->DumpPause()->shortcut().isEmpty());

    // Stop must work from the paused state too and lead straight to idle, without resuming first.
    // The Resume caption and its P key have to be gone afterwards.
    w->ToolbarMain_Pressed(w->ToolbarMain()->StopButton);
    EXPECT_EQ(tools(w), (Tools{true, false, false, true, true, dump})) << "stopped while paused";
    EXPECT_EQ(w->ST_GeneralStatus()->text(), kErrors::kStatus_DownloadCanceledByUser());
    EXPECT_EQ(w->DumpDump()->text(), dump);
    EXPECT_EQ(w->DumpDump()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
    EXPECT_TRUE(w->EditPreferences()->isEnabled());
    EXPECT_TRUE(w->CB_URL()->isEnabled());
    EXPECT_TRUE(w->FileClose()->isEnabled());
    EXPECT_TRUE(w->DumpShowDownloadFolderMenu()->isEnabled());
}

// The same command starts or cancels depending on the state, and that state belongs to the window:
// the second window's toolbar must not notice the first one's crawl.
TEST_F(WindowTest, TheDumpItemCancelsARunningCrawlAndTheSecondWindowStaysIdle) {
    Dlg_Harvelon* w = open();
    Dlg_Harvelon* other = open();
    Menu::instance().setFrontWindowOverride(w);
    w->CB_URL()->setEditText(QStringLiteral("http://127.0.0.1:1/"));
    w->_DumpDump_Action();
    // An assertion and not an expectation, because the next call would start a crawl instead of
    // cancelling one if none were running.
    ASSERT_EQ(w->Crawl()->State(), CrawlState::Running);
    EXPECT_EQ(tools(other), (Tools{true, false, false, true, true, Multilingua::kDump()}));

    EXPECT_FALSE(w->_DumpDump_Action());
    EXPECT_EQ(w->Crawl()->State(), CrawlState::Idle);
    EXPECT_EQ(w->ST_GeneralStatus()->text(), kErrors::kStatus_DownloadCanceledByUser());
}

TEST_F(WindowTest, EditItemsWorkOnTheFocusedAddressBox) {
    Dlg_Harvelon* w = open();
    Menu::instance().setFrontWindowOverride(w);
    w->CB_URL()->setEditText(QStringLiteral("http://a.example/"));
    // The focus handlers are called directly, so this test needs no active window and is not
    // skipped where the platform gives none.
    w->CB_URL_FocusReceived();
    EXPECT_EQ(w->Undo_Buffer, QStringLiteral("http://a.example/"));
    w->CB_URL()->setEditText(QString());
    // The items are read after this event has run; here and below, each check of the enabled
    // states is preceded by it.
    w->Event_MenuBarSelected();
    EXPECT_FALSE(w->EditSelectAllMenu()->isEnabled());
    EXPECT_TRUE(w->EditUndo()->isEnabled());

    w->_EditUndo_Action();
    EXPECT_EQ(w->CB_URL()->currentText(), QStringLiteral("http://a.example/"));
    w->Event_MenuBarSelected();
    // After the undo the text equals the buffer, so there is nothing more to undo.
    EXPECT_FALSE(w->EditUndo()->isEnabled());
    EXPECT_TRUE(w->EditSelectAllMenu()->isEnabled());
    w->_EditSelectAllMenu_Action();
    EXPECT_EQ(w->CB_URL()->lineEdit()->selectedText(), QStringLiteral("http://a.example/"));

    w->CB_URL()->setEditText(QStringLiteral("typed"));
    w->CB_URL_FocusLost();
    EXPECT_TRUE(w->FocusedControl.isNull());
    // The buffer outlives the focus, so the text and the buffer differ here. Undo must be off all
    // the same, because the focus is missing.
    EXPECT_EQ(w->Undo_Buffer, QStringLiteral("http://a.example/"));
    w->Event_MenuBarSelected();
    EXPECT_FALSE(w->EditSelectAllMenu()->isEnabled());
    EXPECT_FALSE(w->EditUndo()->isEnabled());
    // Calls the command in spite of its disabled item. It has to check the focus itself, or
    // "typed" would be replaced by the buffered address.
    w->_EditUndo_Action();
    EXPECT_EQ(w->CB_URL()->currentText(), QStringLiteral("typed"));
}

TEST_F(WindowTest, ToolbarPressesReachTheirCommands) {
    Dlg_Harvelon* w = open();
    w->Event_Activated();
    Toolbar_Main* t = w->ToolbarMain();
    // Separators and the flexible space are actions of the toolbar as well, so a press can name
    // them. They and a null action must fall through without opening anything.
    for (QAction* space : {t->Separator1, t->Separator2, t->FlexibleSpace})
        w->ToolbarMain_Pressed(space);
    w->ToolbarMain_Pressed(nullptr);
    EXPECT_EQ(listsShown + prefsShown + authShown, 0);
    EXPECT_TRUE(openedFolders.isEmpty());

    // Reset first, so that the check below shows this press set the parent window and not an
    // earlier step.
    App()->ParentWindow = nullptr;
    w->ToolbarMain_Pressed(t->ListsButton);
    EXPECT_EQ(listsShown, 1);
    EXPECT_EQ(App()->ParentWindow, w);
    w->ToolbarMain_Pressed(t->PreferencesButton);
    EXPECT_EQ(prefsShown, 1);
    w->ToolbarMain_Pressed(t->DownloadsButton);
    EXPECT_EQ(openedFolders, QStringList{App()->Prefs_Download_Path});
    // The folder has to exist after the press, not merely be passed on to be opened.
    EXPECT_TRUE(QDir(App()->Prefs_Download_Path).exists());

    // No answer is set for the login here, so the tick can only stay because name and password are
    // already filled in.
    App()->Prefs_UserID = QStringLiteral("user");
    App()->Prefs_Password = QStringLiteral("secret");
    w->ToolbarMain_Pressed(t->AuthenticationButton);
    EXPECT_EQ(authShown, 1);
    EXPECT_TRUE(w->CK_Auth()->isChecked());
    w->ToolbarMain_Pressed(t->AuthenticationButton); // already ticked: nothing
    EXPECT_EQ(authShown, 1);

    App()->ParentWindow = nullptr;
    w->ToolbarMain_Pressed(t->HelpButton);
    EXPECT_EQ(App()->ParentWindow, w);
}

TEST_F(WindowTest, HelpCentresTheSupportWindowUnlessItHasAPlaceOfItsOwn) {
    Dlg_Harvelon* w = open();
    QWidget chat;
    // Small enough to lie on the screen wherever it is centred.
    chat.resize(300, 200);
    chat.move(5, 6);
    // The service hands out the local widget by reference, so it may be used only while this test
    // body runs.
    w->services().supportChat = [&chat] { return &chat; };
    w->setGeometry(200, 100, 640, 437);

    // A left position of 0 means no place of its own, even though the top is 300. The chat is then
    // centred over the window: 200 + (640 - 300) / 2 = 370.
    App()->Prefs_KnowledgeBaseWindow_Left = 0;
    App()->Prefs_KnowledgeBaseWindow_Top = 300;
    w->ToolbarMain_Pressed(w->ToolbarMain()->HelpButton);
    EXPECT_TRUE(chat.isVisible());
    EXPECT_EQ(chat.x(), 370);

    chat.hide();
    // Moved back from the centred place, so that an unchanged position can be told from a centred
    // one.
    chat.move(5, 6);
    App()->Prefs_KnowledgeBaseWindow_Left = 10;
    App()->Prefs_KnowledgeBaseWindow_Top = 300;
    w->ToolbarMain_Pressed(w->ToolbarMain()->HelpButton);
    EXPECT_TRUE(chat.isVisible());
    // With a left position of 10 the press leaves the widget where it is. It does not move it to
    // the stored 10, 300 either.
    EXPECT_EQ(chat.pos(), QPoint(5, 6));
    chat.hide();
}

TEST(ToolbarItems, ElevenItemsInOrderWithTheirCaptionsAndPictures) {
    Toolbar_Main t;
    struct Item {
        QAction* action;
        const char* name;
        QString caption;
        bool button;
    };
    // The list order is the order on the toolbar. The last field says whether the item is a button
    // and so must have a picture; the separators and the flexible space must have none.
    const QList<Item> items = {
        {t.DumpButton, "DumpButton", Multilingua::kDump(), true},
        {t.PauseButton, "PauseButton", kStandardButtons::kPauseBtn(), true},
        {t.StopButton, "StopButton", kStandardButtons::kStopBtn(), true},
        {t.Separator1, "Separator1", QStringLiteral("Untitled"), false},
        {t.ListsButton, "ListsButton", GenericStrings::kLists(), true},
        {t.AuthenticationButton, "AuthenticationButton", Multilingua::kAccount(), true},
        {t.Separator2, "Separator2", QStringLiteral("Untitled"), false},
        {t.DownloadsButton, "DownloadsButton", Multilingua::kDownloadsFolder(), true},
        {t.FlexibleSpace, "FlexibleSpace", QStringLiteral("Untitled"), false},
        {t.HelpButton, "HelpButton", kStandardButtons::kHelpBtn(), true},
        {t.PreferencesButton, "PreferencesButton", kStandardButtons::kPreferencesBtn(), true},
    };
    // Must stop the test on a mismatch, since the loop indexes the toolbar's actions by the
    // position in this list.
    ASSERT_EQ(t.actions().size(), items.size());
    for (int i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        ASSERT_NE(it.action, nullptr) << it.name;
        EXPECT_EQ(t.actions().at(i), it.action) << it.name;
        EXPECT_EQ(it.action->objectName(), QString::fromLatin1(it.name));
        EXPECT_EQ(it.action->text(), it.caption) << it.name;
        EXPECT_TRUE(it.action->isEnabled()) << it.name;
        EXPECT_EQ(it.action->icon().isNull(), !it.button) << it.name;
        // Lookup by name has to return the very same action, so the object names are part of the
        // toolbar's interface and not just labels.
        EXPECT_EQ(t.item(QString::fromLatin1(it.name)), it.action);
    }
}

// Ctrl is part of the shortcut, so a held key says nothing when the crawl starts from the
// keyboard. Only with a mouse click does it count as a request to log addresses.
TEST_F(WindowTest, TheCommandKeyHarvestsAddressesOnlyWhenTheMouseStartedTheCrawl) {
    Dlg_Harvelon* w = open();
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w)) GTEST_SKIP() << "the platform gives no window the focus";
    Menu::instance().setFrontWindowOverride(w);
    // The key below is a menu item's shortcut, so the menu states are brought up to date first.
    w->Event_MenuBarSelected();
    commandKey = true; // Ctrl is held throughout
    w->CB_URL()->setEditText(QStringLiteral("http://127.0.0.1:1/"));

    // The Dump item's own shortcut holds the key by its nature.
    QTest::keyClick(w->CB_URL(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_EQ(w->Crawl()->State(), CrawlState::Running);
    EXPECT_EQ(w->Crawl()->settings().Prefs_LogEmails, 0);
    // Back to idle, because the Dump button is disabled while a crawl runs and the click below
    // would do nothing.
    w->Crawl()->StopCommand();

    // A click on the Dump button with the key held asks for the addresses.
    QWidget* dump = w->ToolbarMain()->widgetForAction(w->ToolbarMain()->DumpButton);
    ASSERT_NE(dump, nullptr);
    QTest::mouseClick(dump, Qt::LeftButton, Qt::ControlModifier);
    ASSERT_EQ(w->Crawl()->State(), CrawlState::Running);
    EXPECT_EQ(w->Crawl()->settings().Prefs_LogEmails, 1);
    w->Crawl()->StopCommand();
}
