// The update check at launch: the decision table, the question and its three answers, and the day
// saved before anything is asked or checked.
#include "AppFixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>

namespace {

// Drives Prefs_CheckForUpdates() with chosen settings and answers, then looks at what was asked,
// what was checked and what was stored. Dates are whole numbers such as 20250103, and the
// fixture's clock stands at that day until a test moves it. The settings folder is made and loaded
// before each test, so the saved date can be read back from the file itself. That shows what is on
// disk while the question is still open.
class UpdateCheckTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        App()->Prefs_CreateFolders();
        App()->Prefs_Load();
    }
    // The launch-check date as the settings file holds it, or -1.
    qint64 savedDate() const {
        QFile f(QDir(App()->Folder_Prefs).filePath("Preferences"));
        if (!f.open(QIODevice::ReadOnly)) return -1;
        // "LastUpdateCheckDate=" is 20 characters long, so mid(20) begins at the value. Text that
        // is no number reads as 0, which differs from the -1 for a missing file or line.
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n'))
            if (line.startsWith("LastUpdateCheckDate=")) return line.mid(20).trimmed().toLongLong();
        return -1;
    }
};

// Answer 1 is Activate, 0 is Deactivate and 2 is Check Now. Settings 0 and 1 are decided without a
// question; other values ask. Any day other than the saved one counts as new, even a later one:
// 20250105 with today 20250103 still checks. Check Now leaves the setting as it was, so -5 stays
// -5.
TEST_F(UpdateCheckTest, DecisionsOfOneLaunch) {
    const struct {
        const char* what;
        qint64 lastDate;
        qint64 setting;
        qint64 answer;
        bool asks;
        QList<UpdateCheckCall> checks;
        qint64 settingAfter;
        qint64 dateAfter;
    } cases[] = {
        {"same day, check on", 20250103, 1, 0, false, {}, 1, 20250103},
        {"same day, asking", 20250103, -1, 0, false, {}, -1, 20250103},
        {"never check", 20250102, 0, 0, false, {}, 0, 20250102},
        {"check on", 20250102, 1, 0, false, {{"5", "Harvelon", false}}, 1, 20250103},
        {"clock set back", 20250105, 1, 0, false, {{"5", "Harvelon", false}}, 1, 20250103},
        {"first launch: Activate", 0, -1, 1, true, {{"5", "Harvelon", false}}, 1, 20250103},
        {"first launch: Deactivate", 0, -1, 0, true, {}, 0, 20250103},
        {"first launch: Check Now", 0, -1, 2, true, {{"5", "Harvelon", true}}, -1, 20250103},
        {"odd value 2 asks", 20250102, 2, 0, true, {}, 0, 20250103},
        {"odd value -5 asks", 20250102, -5, 2, true, {{"5", "Harvelon", true}}, -5, 20250103},
    };
    for (const auto& c : cases) {
        checks.clear();
        answerAlerts(c.answer);
        App()->Prefs_LastUpdateCheckDate = c.lastDate;
        App()->Prefs_CheckForUpdatesAtLaunch = c.setting;
        App()->Prefs_CheckForUpdates();
        EXPECT_EQ(alerts->alerts().size(), c.asks ? 1 : 0) << c.what;
        EXPECT_EQ(checks, c.checks) << c.what;
        EXPECT_EQ(App()->Prefs_CheckForUpdatesAtLaunch, c.settingAfter) << c.what;
        EXPECT_EQ(App()->Prefs_LastUpdateCheckDate, c.dateAfter) << c.what;
    }
}

TEST_F(UpdateCheckTest, TheQuestionAndTheDaySavedBeforeIt) {
    App()->Prefs_LastUpdateCheckDate = 0;
    App()->Prefs_CheckForUpdatesAtLaunch = -1;
    // The file starts with date 0, so the 20250103 seen during the question can only come from
    // Prefs_CheckForUpdates().
    App()->Prefs_Save();
    ASSERT_EQ(savedDate(), 0);

    qint64 dateWhileAsking = -1;
    qvToolbox::AlertRequest asked;
    qvToolbox::AlertPresenter previous =
        qvToolbox::setAlertPresenter([&](const qvToolbox::AlertDialog& dialog) -> QAbstractButton* {
            // Reads the file while the question is open. If the day were saved afterwards, a run
            // that ended at the question would ask again the same day.
            dateWhileAsking = savedDate();
            asked = dialog.request;
            // Returning the alternate button stands for pressing Check Now.
            return dialog.alternate;
        });
    App()->Prefs_CheckForUpdates();
    // The presenter refers to this test's local variables, so it is replaced as soon as the call
    // is over.
    qvToolbox::setAlertPresenter(previous);

    EXPECT_EQ(dateWhileAsking, 20250103);
    EXPECT_EQ(asked.icon, qvToolbox::kAlertIconQuestion);
    EXPECT_EQ(asked.title, "Software Update");
    EXPECT_EQ(asked.message, "Harvelon can inform you when new versions are available.");
    EXPECT_TRUE(asked.explanation.startsWith("This helps make sure"));
    EXPECT_EQ(asked.actionCaption, "Activate");
    EXPECT_EQ(asked.cancelCaption, "Deactivate");
    EXPECT_EQ(asked.altCaption, "Check Now");
    EXPECT_TRUE(asked.showCancel);
    EXPECT_TRUE(asked.showAlt);
    EXPECT_FALSE(asked.beep);
    EXPECT_EQ(checks, QList<UpdateCheckCall>({{"5", "Harvelon", true}}));

    // Check Now left the choice open: the same day asks nothing, the next day asks again.
    App()->Prefs_CheckForUpdates();
    // The first question went to the temporary presenter and was not recorded here, so the count
    // begins at 0.
    EXPECT_EQ(alerts->alerts().size(), 0);
    now = now.addDays(1);
    App()->Prefs_CheckForUpdates();
    EXPECT_EQ(alerts->alerts().size(), 1);
    EXPECT_EQ(savedDate(), 20250104);
}

} // namespace
