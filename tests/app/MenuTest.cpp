// The shared menu bar: structure, shortcuts, one state for every window, handler order and enabling.
#include "AppFixture.h"

#include "app/Menu.h"
#include "common/desktop/qvToolboxDesktop.h"

#include <QAction>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

namespace {

// Compares the shared menu bar with fixed tables of names, captions, roles and shortcuts, then
// exercises how it behaves with windows. Items are looked up by name through Menu::instance(), and
// the bar built for each window shows the same QAction objects, so a change made to an item
// through one window shows in the others. Handlers are bound to a window or to the application.
// RefreshEnabling() works out which items are enabled for the front window, and it has to run
// before an enabled state is checked. Window tests use either real shown windows or
// setFrontWindowOverride() with a hidden widget.
class MenuTest : public AppFixture {};

// The lists are compared exactly, separators included, because separators are named items too.
// Adding, moving or renaming an entry means changing the list here.
TEST_F(MenuTest, FiveMenusWithTheirItemsInOrder) {
    Menu& bar = Menu::instance();
    EXPECT_EQ(bar.menuNames(), QStringList({"FileMenu", "EditMenu", "DumpMenu", "WindowMenu", "HelpMenu"}));
    EXPECT_EQ(bar.itemNames("FileMenu"), QStringList({"FileNew", "FileClose", "UntitledMenu6", "FileQuit"}));
    EXPECT_EQ(bar.itemNames("EditMenu"),
              QStringList({"EditUndo", "UntitledMenu5", "EditCut", "EditCopy", "EditPaste", "EditClear",
                           "UntitledMenu4", "EditSelectAllMenu", "UntitledMenu3", "EditPreferences"}));
    EXPECT_EQ(bar.itemNames("DumpMenu"),
              QStringList({"DumpShowDownloadFolderMenu", "UntitledMenu2", "DumpPause", "DumpDump"}));
    EXPECT_TRUE(bar.itemNames("WindowMenu").isEmpty());
    // The name list alone could be empty while an unnamed action sits in the menu, so the QMenu is
    // checked as well.
    EXPECT_TRUE(bar.menu("WindowMenu")->actions().isEmpty());
    EXPECT_EQ(bar.itemNames("HelpMenu"), QStringList({"HelpAppMenu", "HelpWhatsNewMenu", "UntitledMenu1",
                                                      "HelpHomePageMenu", "HelpSupportMenu", "UntitledMenu0",
                                                      "AppleAboutMenu", "AppleCheckForUpdatesMenu"}));

    EXPECT_TRUE(bar.item("UntitledMenu0")->isSeparator());
    // DumpMenu and DumpDump carry the same caption, which is why items are found by name and not
    // by text.
    EXPECT_EQ(bar.item("DumpMenu")->text(), "Dump");
    EXPECT_EQ(bar.item("DumpDump")->text(), "Dump");
    EXPECT_EQ(bar.item("EditPreferences")->text(), "Preferences...");
    EXPECT_EQ(bar.item("HelpWhatsNewMenu")->text(), "What's new?");
    EXPECT_EQ(bar.kind("FileQuit"), Menu::ItemKind::Quit);
    EXPECT_EQ(bar.item("FileQuit")->menuRole(), QAction::QuitRole);
    EXPECT_EQ(bar.kind("AppleAboutMenu"), Menu::ItemKind::ApplicationMenu);
    EXPECT_EQ(bar.item("AppleAboutMenu")->menuRole(), QAction::AboutRole);
    // With Qt's default role, macOS may move an item whose caption looks like a preferences entry
    // into the application menu. NoRole switches that guess off.
    EXPECT_EQ(bar.item("EditPreferences")->menuRole(), QAction::NoRole) << "it stays in the Edit menu";
    EXPECT_EQ(bar.item("NoSuchItem"), nullptr);
}

// An item with autoEnable true is enabled when a handler for it can be reached. One with false
// stays disabled until some code enables it, as the enabling test further down shows.
TEST_F(MenuTest, ShortcutsAndAutoEnable) {
    struct Case {
        const char* name;
        QKeySequence shortcut;
        bool autoEnable;
    };
    // An empty QKeySequence means the item has no shortcut. Qt::CTRL stands for the Command key on
    // macOS and for Ctrl elsewhere.
    const Case cases[] = {
        {"FileNew", QKeySequence(Qt::CTRL | Qt::Key_N), false},
        {"FileClose", QKeySequence(Qt::CTRL | Qt::Key_W), false},
        {"FileQuit", QKeySequence(Qt::CTRL | Qt::Key_Q), true},
        {"EditUndo", QKeySequence(Qt::CTRL | Qt::Key_Z), false},
        {"EditCut", QKeySequence(Qt::CTRL | Qt::Key_X), false},
        {"EditCopy", QKeySequence(Qt::CTRL | Qt::Key_C), false},
        {"EditPaste", QKeySequence(Qt::CTRL | Qt::Key_V), false},
        {"EditClear", QKeySequence(), false},
        {"EditSelectAllMenu", QKeySequence(Qt::CTRL | Qt::Key_A), false},
        {"EditPreferences", QKeySequence(), false},
        {"DumpShowDownloadFolderMenu", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), true},
        {"DumpPause", QKeySequence(Qt::CTRL | Qt::Key_P), false},
        {"DumpDump", QKeySequence(Qt::CTRL | Qt::Key_K), false},
        {"HelpAppMenu", QKeySequence(Qt::CTRL | Qt::Key_Question), true},
        {"HelpWhatsNewMenu", QKeySequence(), true},
        {"HelpHomePageMenu", QKeySequence(), true},
        {"HelpSupportMenu", QKeySequence(), true},
        {"AppleAboutMenu", QKeySequence(), false},
        {"AppleCheckForUpdatesMenu", QKeySequence(), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Menu::instance().item(c.name)->shortcut(), c.shortcut) << c.name;
        EXPECT_EQ(Menu::instance().autoEnable(c.name), c.autoEnable) << c.name;
    }
    // "Cmd" in the text becomes Qt::CTRL, so one written shortcut serves all platforms. Empty text
    // gives an empty sequence, not an error.
    EXPECT_EQ(Menu::shortcutFromText("Cmd+Shift+D"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    EXPECT_EQ(Menu::shortcutFromText(""), QKeySequence());
}

// Each window needs a QMenuBar of its own because setMenuBar() takes ownership of it. Only the
// menus and actions inside are shared.
TEST_F(MenuTest, TwoWindowsShareOneStateThroughTheirBars) {
    QMainWindow first;
    QMainWindow second;
    first.setMenuBar(Menu::instance().createMenuBar());
    second.setMenuBar(Menu::instance().createMenuBar());
    // Walks from the bar's titles to the menu and then to the item by objectName. The caption
    // would not do, since the test changes it below. Null means that the bar has no such item.
    auto dumpIn = [](QMainWindow& w) -> QAction* {
        for (QAction* title : w.menuBar()->actions())
            if (title->menu() && title->menu()->objectName() == "DumpMenu")
                for (QAction* a : title->menu()->actions())
                    if (a->objectName() == "DumpDump") return a;
        return nullptr;
    };
    QAction* a = dumpIn(first);
    ASSERT_NE(a, nullptr);
    // The same pointer from both bars proves sharing; equal captions would also be found on two
    // copies.
    EXPECT_EQ(a, dumpIn(second));
    EXPECT_EQ(first.menuBar()->actions().size(), 5);

    const QString caption = a->text();
    a->setText("Stop");
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
    a->setEnabled(false);
    EXPECT_EQ(dumpIn(second)->text(), "Stop");
    EXPECT_EQ(dumpIn(second)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Period));
    EXPECT_FALSE(dumpIn(second)->isEnabled());
    // The actions are shared, so the caption and the Ctrl+K that the shortcut table expects are
    // put back.
    a->setText(caption);
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
}

// A handler returns true when it has dealt with the item, which ends the search. False passes the
// item on from the window to the application.
TEST_F(MenuTest, TheFrontWindowsHandlerRunsFirstThenTheApplications) {
    Menu& bar = Menu::instance();
    QStringList calls;
    // Without a window argument the handler belongs to the application. TestOnlyItem is in none of
    // the menus listed above, so Invoke() works from the name alone.
    bar.AddMenuHandler("TestOnlyItem", [&] {
        calls << "app";
        return true;
    });
    auto window = std::make_unique<QWidget>();
    // Captured by reference, so one bound handler can accept the first call and decline the
    // second.
    bool windowHandles = true;
    bar.AddMenuHandler(window.get(), "TestOnlyItem", [&] {
        calls << "window";
        return windowHandles;
    });

    EXPECT_TRUE(bar.Invoke("TestOnlyItem", window.get()));
    EXPECT_EQ(calls, QStringList({"window"}));
    windowHandles = false;
    calls.clear();
    EXPECT_TRUE(bar.Invoke("TestOnlyItem", window.get()));
    EXPECT_EQ(calls, QStringList({"window", "app"})) << "not handled by the window: the application answers";
    calls.clear();
    EXPECT_TRUE(bar.Invoke("TestOnlyItem", nullptr));
    EXPECT_EQ(calls, QStringList({"app"}));

    // The old address serves only as a key. The widget is destroyed by reset(), so Invoke() has to
    // find no binding under it and must not dereference it.
    QWidget* gone = window.get();
    window.reset();
    calls.clear();
    bar.Invoke("TestOnlyItem", gone);
    EXPECT_EQ(calls, QStringList({"app"})) << "a closed window's bindings are gone";
}

// The %1 is still unfilled here. After the start-up events, StartupTest reads "About Harvelon..."
// from the same About item.
TEST_F(MenuTest, PlaceholderCaptionsWaitForTheOpeningEvent) {
    EXPECT_EQ(Menu::instance().item("AppleAboutMenu")->text(), "About %1...");
    EXPECT_EQ(Menu::instance().item("HelpAppMenu")->text(), "%1 Help");
    EXPECT_EQ(Menu::instance().item("HelpHomePageMenu")->text(), "%1 Home Page");
}

TEST_F(MenuTest, EnablingFollowsHandlersAndMenuBarSelectedEvents) {
    Menu& bar = Menu::instance();
    QWidget window;
    bool crawlRunning = false;
    bar.AddMenuHandler(&window, "DumpShowDownloadFolderMenu", [] { return true; });
    bar.AddMenuHandler(&window, "DumpDump", [] { return true; });
    // This handler runs during RefreshEnabling() and is the place where a window enables items
    // that have no auto-enable. It reads crawlRunning anew at each refresh.
    bar.SetMenuBarSelectedHandler(&window, [&] { bar.item("DumpDump")->setEnabled(!crawlRunning); });

    // The override makes a widget that was never shown count as the front window, so the test does
    // not depend on window activation.
    bar.setFrontWindowOverride(&window);
    bar.RefreshEnabling();
    EXPECT_TRUE(bar.item("DumpShowDownloadFolderMenu")->isEnabled())
        << "auto-enable: the front window binds it";
    EXPECT_TRUE(bar.item("HelpAppMenu")->isEnabled()) << "auto-enable: the application binds it";
    EXPECT_TRUE(bar.item("DumpDump")->isEnabled());
    EXPECT_FALSE(bar.item("DumpPause")->isEnabled()) << "no auto-enable and nobody enables it";
    EXPECT_TRUE(bar.item("FileQuit")->isEnabled());
    EXPECT_TRUE(bar.item("AppleAboutMenu")->isEnabled());
    EXPECT_TRUE(bar.item("FileNew")->isEnabled());

    // Changing the flag alone does nothing to the item; the next refresh carries it over.
    crawlRunning = true;
    bar.RefreshEnabling();
    EXPECT_FALSE(bar.item("DumpDump")->isEnabled());

    // This window has no bindings, so what stays enabled now comes from the application alone.
    QWidget other;
    bar.setFrontWindowOverride(&other);
    bar.RefreshEnabling();
    EXPECT_FALSE(bar.item("DumpShowDownloadFolderMenu")->isEnabled()) << "bound only by another window";
    EXPECT_FALSE(bar.item("DumpDump")->isEnabled());
    EXPECT_FALSE(bar.item("FileClose")->isEnabled());
    EXPECT_TRUE(bar.item("AppleAboutMenu")->isEnabled()) << "the application enables About with no window";
    EXPECT_TRUE(bar.item("FileNew")->isEnabled());
}

TEST_F(MenuTest, ShortcutsChooseTheirItemsInTheActiveWindow) {
    QMainWindow window;
    window.setMenuBar(Menu::instance().createMenuBar());
    QStringList chosen;
    // Each lambda copies the name pointer, which stays valid because it points to a string
    // literal.
    for (const char* name : {"DumpDump", "DumpShowDownloadFolderMenu", "HelpAppMenu"})
        Menu::instance().AddMenuHandler(&window, name, [&chosen, name] {
            chosen << name;
            return true;
        });
    // Without auto-enable, Dump works only while the window enables it.
    Menu::instance().SetMenuBarSelectedHandler(&window,
                                               [] { Menu::instance().item("DumpDump")->setEnabled(true); });
    window.show();
    QApplication::setActiveWindow(&window);
    // Qt delivers a window's shortcuts only while that window is active, so sending keys earlier
    // would choose nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Menu::instance().RefreshEnabling();
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    // The shortcut is Ctrl+? without Shift, but the key arrives with Shift, as on keyboards where
    // the question mark is a shifted key. It has to match all the same.
    QTest::keyClick(&window, Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(chosen, QStringList({"DumpDump", "DumpShowDownloadFolderMenu", "HelpAppMenu"}));

    // The Dump handler stays bound. With an empty selected-handler nobody enables the item again,
    // and the refresh takes back the earlier enabling.
    Menu::instance().SetMenuBarSelectedHandler(&window, [] {});
    Menu::instance().RefreshEnabling();
    chosen.clear();
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(chosen.isEmpty()) << "a disabled item ignores its shortcut";
}

TEST_F(MenuTest, AMenuOpenedFromAWindowsBarServesThatWindowBeforeItIsActive) {
    QMainWindow window;
    QMenuBar* bar = Menu::instance().createMenuBar();
    window.setMenuBar(bar);
    Menu::instance().AddMenuHandler(&window, "DumpShowDownloadFolderMenu", [] { return true; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // As right after a message box has closed: the window shows, but none is the active one yet.
    QApplication::setActiveWindow(nullptr);
    // Makes sure that the enabling below cannot come from an active window, but only from the
    // window that owns the clicked bar.
    ASSERT_EQ(QApplication::activeWindow(), nullptr);

    QMenu* dump = Menu::instance().menu("DumpMenu");
    // A real click on the title's rectangle is needed, because opening the menu is what picks the
    // window and refreshes the items.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(dump->menuAction()).center());
    EXPECT_TRUE(dump->isVisible());
    EXPECT_TRUE(Menu::instance().item("DumpShowDownloadFolderMenu")->isEnabled());
    dump->hide();
    EXPECT_EQ(Menu::instance().frontWindow(), QApplication::activeWindow()) << "only while a menu opens";
}

// Ignoring the close event makes close() fail and leaves the window open, like a window whose user
// cancels.
class StubbornWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// Quit asks the windows to close before it ends the application. Code 0 is recorded once they are
// gone, and nothing is recorded when one stays open.
TEST_F(MenuTest, QuitClosesEveryWindowFirstAndStopsWhenOneRefuses) {
    QMainWindow window;
    window.show();
    Menu::instance().item("FileQuit")->trigger();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(quitCodes, QList<int>({0}));

    quitCodes.clear();
    StubbornWindow stubborn;
    stubborn.show();
    Menu::instance().item("FileQuit")->trigger();
    EXPECT_TRUE(stubborn.isVisible());
    EXPECT_TRUE(quitCodes.isEmpty());
    // hide() sends no close event, so it works where close() would be refused again.
    stubborn.hide();
}

// The accessors read App()->MenuBar and not Menu::instance(): with that pointer null they throw.
// EXPECT_THROW does not end the test on failure, so the pointer is restored either way.
TEST_F(MenuTest, AccessorsFindItemsThroughTheApplicationsBar) {
    EXPECT_EQ(FileNew(), Menu::instance().item("FileNew"));
    EXPECT_EQ(AppleCheckForUpdatesMenu(), Menu::instance().item("AppleCheckForUpdatesMenu"));
    Menu* installed = App()->MenuBar;
    App()->MenuBar = nullptr;
    EXPECT_THROW(FileClose(), NilObjectException);
    App()->MenuBar = installed;
}

} // namespace

namespace {

TEST_F(MenuTest, TheToolboxEnablesSelectAllOfTheBarForAControl) {
    QAction* item = Menu::instance().item(QStringLiteral("EditSelectAllMenu"));
    ASSERT_NE(item, nullptr);
    QLineEdit edit;
    edit.setText(QStringLiteral("http://a.example/"));
    // Starts from disabled so that the enabled state below can only come from the call.
    item->setEnabled(false);
    qvToolbox::Interface_Control_SelectAll_Enable(&edit);
    EXPECT_TRUE(item->isEnabled());
    edit.clear();
    qvToolbox::Interface_Control_SelectAll_Enable(&edit);
    EXPECT_FALSE(item->isEnabled()) << "nothing to select";
}

} // namespace
