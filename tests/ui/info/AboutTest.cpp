// The About window (version and copyright lines, one shared window, the logo for the appearance) and
// its tools menu: the licence agreement, and restoring the factory settings.
#include "app/Main.h"
#include "common/desktop/qvToolboxDesktop.h"
#include "support/FakeWebView.h"
#include "ui/info/Dlg_About.h"
#include "ui/info/Dlg_LicenseAgreement.h"
#include "ui/info/PaintCanvas.h"
#include "ui/preferences/Dlg_Prefs.h"

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

// Drives the About window and its tools menu, then checks what the window shows and what the menu
// entries change. chooseTool installs a menu popper that stands in for the user: it records the
// entries and returns the chosen action, after which a test reads captions, licences() and alerts.
// SetUp leaves a saved settings file and has alerts answered with Cancel. App() outlives each test
// and TearDown does not restore its fields, so a test that changes them puts them back itself.
class AboutTest : public ::testing::Test {
protected:
    // Answers alerts with choice from now on (the previous answerer goes first: it puts back the
    // presenter it replaced).
    void answer(qint64 choice) {
        // Assignment alone would build the new answerer before destroying the old one, whose
        // destructor would then put its earlier presenter back over the new one.
        alerts.reset();
        alerts = std::make_unique<qvToolbox::ScopedAlertAnswer>(choice);
    }
    void SetUp() override {
        // The folder has to exist before the settings are saved into it. Saving straight after
        // loading leaves a Preferences file on disk, which RestoreFactorySettings requires at its
        // start.
        App()->Prefs_CreateFolders();
        App()->Prefs_Load();
        App()->Prefs_Save();
        answer(qvToolbox::kAlertChoiceCancel);
    }
    void TearDown() override {
        // The popper captures this fixture, so it must not stay installed once the fixture is
        // gone.
        Dlg_About::setMenuPopper({});
        alerts.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) w->close();
        // No event loop runs between tests, so deferred deletions are delivered by hand. Otherwise
        // a closed window could linger into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Presses the tools button and picks the menu entry at index (-1: dismisses the menu).
    void chooseTool(int index) {
        // The index counts separators too: 0 is the licence, 1 the separator and 2 the reset. An
        // index past the end gives nullptr through value(), the same as a dismissed menu.
        Dlg_About::setMenuPopper([this, index](QMenu& menu) -> QAction* {
            menuSeen = menu.actions();
            for (QAction* a : menu.actions())
                captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
            return index < 0 ? nullptr : menu.actions().value(index);
        });
        // The popper appends to captions, so they are emptied before each press; menuSeen is
        // replaced whole and needs no clearing.
        captions.clear();
        Dlg_About* about = Dlg_About::instance();
        about->showInFront();
        about->CV_Tools_MouseDown(3, 4);
    }
    QString prefsFile() const { return QDir(App()->Folder_Prefs).filePath("Preferences"); }
    QList<Dlg_LicenseAgreement*> licences() const {
        QList<Dlg_LicenseAgreement*> found;
        // Visibility is checked because a closed window can stay in the top-level list until its
        // deletion is delivered.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* l = qobject_cast<Dlg_LicenseAgreement*>(w); l && l->isVisible()) found << l;
        return found;
    }

    std::unique_ptr<qvToolbox::ScopedAlertAnswer> alerts;
    QList<QAction*> menuSeen;
    QStringList captions;
    ScopedFakeWebViews webViews;
};

TEST_F(AboutTest, OneWindowWithItsLines) {
    Main* app = App();
    const QString version = app->Prefs_AppVersion;
    // The line is the version, then " 64bit", then " (SandBoxed)" if the flag is set. An empty
    // version therefore still leaves the leading space.
    const struct {
        const char* appVersion;
        bool sandboxed;
        const char* line;
    } cases[] = {
        {"3.4.8-US (18)", false, "3.4.8-US (18) 64bit"},
        {"3.4.8-US (18)", true, "3.4.8-US (18) 64bit (SandBoxed)"},
        {"", false, " 64bit"},
    };
    for (const auto& c : cases) {
        app->Prefs_AppVersion = c.appVersion;
        app->isSandBoxed = c.sandboxed;
        Dlg_About* about = Dlg_About::instance();
        EXPECT_EQ(about->ST_Version()->text(), c.line);
        EXPECT_EQ(Dlg_About::instance(), about) << "the open window is reused";
        about->close();
        // The next case needs a newly built window for its own version and flag, so the closed one
        // must be gone before instance() is called again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(Dlg_About::existing(), nullptr);
    }
    app->Prefs_AppVersion = version;
    app->isSandBoxed = false;

    Dlg_About* about = Dlg_About::instance();
    EXPECT_EQ(about->size(), QSize(420, 233));
    EXPECT_EQ(about->StaticText7()->text(), "Harvelon");
    const QString copyright = about->StaticText1()->text();
    EXPECT_FALSE(copyright.contains('\n'));
    EXPECT_EQ(copyright.count(" - "), 1) << copyright.toStdString();
    // The button's right edge is at 386 + 26 = 412, which leaves 8 pixels to the edge of the 420
    // wide window.
    EXPECT_EQ(about->CV_Tools()->geometry(), QRect(386, 11, 26, 18));
    EXPECT_EQ(about->CV_Tools()->focusPolicy(), Qt::NoFocus);

    // The two palettes differ only in their Window colour, so that role alone must decide the
    // appearance.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    QPalette light;
    light.setColor(QPalette::Window, QColor(236, 236, 236));
    EXPECT_TRUE(Dlg_About::isDarkAppearance(dark));
    EXPECT_FALSE(Dlg_About::isDarkAppearance(light));
}

TEST_F(AboutTest, ToolsMenuEntriesAndTheLicence) {
    chooseTool(-1);
    EXPECT_EQ(captions, QStringList({"License Agreement", "-", "Restore Factory Settings"}));
    EXPECT_FALSE(menuSeen.at(0)->icon().isNull());
    EXPECT_FALSE(menuSeen.at(2)->icon().isNull());
    EXPECT_TRUE(licences().isEmpty()) << "a dismissed menu does nothing";
    EXPECT_TRUE(alerts->alerts().isEmpty());

    chooseTool(0);
    ASSERT_EQ(licences().size(), 1);
    Dlg_LicenseAgreement* licence = licences().first();
    EXPECT_EQ(licence->windowTitle(), "License Agreement");
    EXPECT_EQ(licence->mSKU, "5");
    EXPECT_TRUE(Dlg_About::existing()->isVisible()) << "the About window stays open";
    // The About window is reused for this second choice, while the licence window is not shared:
    // the first one stays open and the count rises to 2.
    chooseTool(0);
    EXPECT_EQ(licences().size(), 2) << "every choice opens a new window";
}

TEST_F(AboutTest, RestoreFactorySettings) {
    Main* app = App();
    const QString prefs = prefsFile();
    ASSERT_TRUE(QFile::exists(prefs));
    // Files beside the settings file stay whatever happens.
    const QString neighbour = QDir(app->Folder_Prefs).filePath("Other file");
    QFile other(neighbour);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    // 13 differs from the default of 6, so both a reset and its absence can be seen.
    app->Prefs_Connections = 13;
    app->Prefs_Save();
    chooseTool(2); // Cancel
    ASSERT_EQ(alerts->alerts().size(), 1);
    const qvToolbox::AlertRequest& asked = alerts->alerts().first();
    EXPECT_EQ(asked.icon, qvToolbox::kAlertIconCaution);
    EXPECT_EQ(asked.title, "Warning");
    EXPECT_EQ(asked.message, "Do you really want to reset the Harvelon preferences to the factory default settings?");
    EXPECT_TRUE(asked.showCancel);
    EXPECT_FALSE(asked.showAlt);
    EXPECT_TRUE(asked.beep);
    EXPECT_EQ(app->Prefs_Connections, 13);
    EXPECT_TRUE(QFile::exists(prefs));

    // OK: the settings go back to their defaults now and stay there; lists, history and the review
    // state are kept.
    app->Url_History = QStringList({QString(), "https://kept.example.org/"});
    app->Prefs_URL_List.redim(1, 5);
    app->Prefs_URL_List.set(1, 1, "Kept list");
    const qint64 launches = qvReview::LaunchCount = 7;
    answer(qvToolbox::kAlertChoiceAction);
    // The preferences window is opened before the reset so that it shows the old 13 and has to
    // refresh itself.
    Dlg_Prefs* prefsWindow = Dlg_Prefs::instance();
    prefsWindow->show();
    EXPECT_EQ(prefsWindow->Popup_Connections()->currentText().toInt(), 13);
    chooseTool(2);
    EXPECT_EQ(app->Prefs_Connections, 6);
    EXPECT_EQ(prefsWindow->Popup_Connections()->currentText().toInt(), 6) << "the open preferences window reloads";
    EXPECT_TRUE(QFile::exists(prefs));
    EXPECT_TRUE(QFile::exists(neighbour));
    app->Prefs_Save(); // as a main window does when it closes
    // Memory is set to 1, neither the default nor the old value, so the 6 found after loading can
    // only have come from the file.
    app->Prefs_Connections = 1;
    app->Prefs_Load();
    EXPECT_EQ(app->Prefs_Connections, 6) << "the reset survives the next save";
    EXPECT_EQ(app->Url_History.value(1), "https://kept.example.org/");
    EXPECT_EQ(app->Prefs_URL_List.at(1, 1), "Kept list");
    EXPECT_EQ(qvReview::LaunchCount, launches);
    // Loading again appended the saved lists to those in memory: start the next tests clean.
    app->Url_History = QStringList{QString()};
    app->Prefs_URL_List.redim(0, 5);
    app->Prefs_Save();

    // OK without a settings file does nothing.
    ASSERT_TRUE(QFile::remove(prefs));
    // The answer is still OK here. 9 is not the default, so a reset that touched only memory would
    // show.
    app->Prefs_Connections = 9;
    chooseTool(2);
    EXPECT_EQ(app->Prefs_Connections, 9);
    EXPECT_FALSE(QFile::exists(prefs));
    // Puts the default back and writes the file again, since the reset above did not create one.
    app->Prefs_Connections = 6;
    app->Prefs_Save();
}

} // namespace
