// The application starts as a whole: the opening event, then the first document with its window and
// the shared menu bar.
#include "AppFixture.h"

#include "app/Startup.h"
#include "crawler/worker/PartFile.h"
#include "ui/main_window/Dlg_Harvelon.h"

#include <QFileInfo>
#include <QMenuBar>
#include <QTemporaryDir>

namespace {

// Sends the application through its two start-up events in order, opening and then document
// created, and checks the window, titles and menu bar that result. A second test checks which
// spooled files the launch clean-up removes.
class StartupTest : public AppFixture {};

TEST_F(StartupTest, OpeningThenTheFirstDocumentShowsAWindowWithTheMenuBar) {
    App()->Event_Opening();
    // Opening leaves the flag set; creating the first document clears it, as checked below.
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

TEST_F(StartupTest, LaunchClearsWhatAKilledRunSpooledButNotAFileBeingWritten) {
    QTemporaryDir spool;
    ASSERT_TRUE(spool.isValid());
    Main& app = *App();
    const QString kept = app.Folder_TemporaryFiles;
    app.Folder_TemporaryFiles = spool.path();
    QFile left(spool.filePath(QStringLiteral(".harvelon-k1LLed.part")));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.close();
    // This object stays alive during the clean-up, so its file counts as being written. The one
    // above is closed and has no owner, as after a killed run.
    PartFile writing(spool.path());
    ASSERT_TRUE(writing.create());

    clearTemporaryFiles(app);
    // Puts the application's own folder back before the checks, so that a failure leaves no
    // temporary path in it.
    app.Folder_TemporaryFiles = kept;
    EXPECT_FALSE(left.exists());
    EXPECT_TRUE(QFileInfo::exists(writing.path()));
}

} // namespace
