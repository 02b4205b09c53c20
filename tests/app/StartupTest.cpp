// The application starts as a whole: the opening event, then the first document with its window and
// the shared menu bar.
#include "AppFixture.h"

#include "ui/main_window/Dlg_Harvelon.h"

#include <QMenuBar>

namespace {

class StartupTest : public AppFixture {};

TEST_F(StartupTest, OpeningThenTheFirstDocumentShowsAWindowWithTheMenuBar) {
    App()->Event_Opening();
    ASSERT_TRUE(App()->Startingup);
    App()->Event_DocumentCreated();

    Dlg_Harvelon* window = App()->HarvelonDlg;
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(App()->Startingup);
    EXPECT_EQ(window->windowTitle(), "untitled");
    QStringList menus;
    for (QAction* title : window->menuBar()->actions())
        menus << title->text();
    EXPECT_EQ(menus, QStringList({"File", "Edit", "Dump", "Window", "Help"}));
    EXPECT_EQ(Menu::instance().item("AppleAboutMenu")->text(), "About Harvelon...");
}

} // namespace
