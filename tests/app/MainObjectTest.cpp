// The application object as construction leaves it, and App() as the one way to reach it.
#include "app/Main.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds a second application object beside the process's own, checks the values it starts with,
// and then destroys it. While it lives, App() returns it instead of the first, so nothing in
// between may rely on App() for the process's object, which is why that pointer is taken at the
// start.
TEST(MainObject, FreshFieldsAndTheVersion) {
    Main* const process = App();
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(App(), App());

    auto fresh = std::make_unique<Main>();
    EXPECT_EQ(App(), fresh.get()) << "the object made last is the application object";
    EXPECT_FALSE(fresh->Startingup);
    EXPECT_FALSE(fresh->isBundle);
    EXPECT_FALSE(fresh->Activated);
    EXPECT_EQ(fresh->Window_Number, 0);
    EXPECT_EQ(fresh->Window_Count, 0);
    EXPECT_EQ(fresh->MainWindowCount, 0);
    EXPECT_EQ(fresh->HarvelonDlg, nullptr);
    EXPECT_EQ(fresh->ParentWindow, nullptr);
    // Folder paths stay empty until something sets them; construction alone chooses none.
    for (const QString* folder :
         {&fresh->Folder_Prefs, &fresh->Folder_ConnectionLogs, &fresh->Folder_TemporaryFiles,
          &fresh->Folder_ErrorLogs, &fresh->Folder_Trash, &fresh->Folder_Cookies, &fresh->Folder_Contents,
          &fresh->Folder_Links, &fresh->Folder_Icons, &fresh->Folder_Emails})
        EXPECT_TRUE(folder->isEmpty());
    EXPECT_EQ(fresh->etx_map.rowBound(), 0);
    EXPECT_EQ(fresh->etx_map.colBound(), 0);
    EXPECT_EQ(fresh->Prefs_URL_Skip.rowBound(), 0);
    EXPECT_EQ(fresh->Prefs_URL_Skip.colBound(), 3);
    EXPECT_EQ(fresh->Prefs_URL_List.rowBound(), 0);
    EXPECT_EQ(fresh->Prefs_URL_List.colBound(), 5);
    EXPECT_EQ(fresh->Url_History.size(), 1) << "bound 0";
    EXPECT_EQ(fresh->WindowPtr.size(), 1) << "bound 0";
    EXPECT_TRUE(fresh->Prefs_AppIcon.isNull());

    // Destroying the newer object has to hand App() back to the earlier one, or later tests in
    // this process would reach a deleted object.
    fresh.reset();
    EXPECT_EQ(App(), process) << "the process's object is reachable again";

    EXPECT_EQ(Main::MajorVersion, 3);
    EXPECT_EQ(Main::MinorVersion, 4);
    EXPECT_EQ(Main::BugVersion, 8);
    EXPECT_EQ(Main::NonReleaseVersion, 18);
    EXPECT_STREQ(Main::StageCode, "final");
}

} // namespace
