// The application object's events.
#include "app/AppServices.h"
#include "app/HarvelonApplication.h"
#include "app/Main.h"
#include "app/Menu.h"
#include "common/Failures.h"
#include "common/Texts.h"
#include "common/desktop/qvNotifierModule.h"
#include "common/desktop/qvToolboxDesktop.h"
#include "ui/main_window/Dlg_Harvelon.h"

#include <QAction>

// The cast yields null for a null pointer and for exceptions that are not HvFailure, so both are
// logged under the fallback text.
bool Main::Event_UnhandledException(const std::exception* error) {
    // Every failure that no method caught ends here and leaves one line; the application goes on.
    const auto* failure = dynamic_cast<const HvFailure*>(error);
    Log_Exception(QStringLiteral("[Main] UnhandledException (event)"),
                  failure ? failure->kind() : QStringLiteral("Unknown Exception"));
    return true;
}

void Main::Event_Deactivated() {
    Activated = false;
}

void Main::Event_Activated() {
    guarded(QStringLiteral("[Main] Activate (event)"), [&] {
        // MenuBar may still be null when the first activation arrives. RefreshEnabling also calls
        // back into Event_MenuBarSelected.
        if (MenuBar) MenuBar->RefreshEnabling();
        Activated = true;
        qvNotifierModule::KillNotifiers();
    });
}

void Main::Event_DocumentCreated() {
    guarded(QStringLiteral("[Main] NewDocument (event)"), [&] {
        // The window comes first: Document_Create shows it and ends the startup state, and only
        // then may the update check put its question to the user.
        Document_Create();
        Prefs_CheckForUpdates();
    });
}

void Main::Event_MenuBarSelected() {
    guarded(QStringLiteral("[Main] EnableMenuItems (event)"), [&] {
        // Both items are built without auto-enable, so each RefreshEnabling pass switches them
        // off; this event runs after that pass and switches them on again.
        AppleAboutMenu()->setEnabled(true);
        FileNew()->setEnabled(true);
    });
}

void Main::Event_Opening() {
    guarded(QStringLiteral("[Main] Open (event)"), [&] {
        // Stays true until the first Document_Create has shown its window. Until then it tells the
        // placement code that this is a launch and makes Event_AppleEventReceived ignore requests
        // for a window.
        Startingup = true;
        isSandBoxed = qvToolbox::Sandbox_isSandboxed();

        if (!qvToolbox::System_RequirementMet()) {
            const QString message = LocalizedText::fillPlaceholders(
                GenericErrors::kError_ApplicationLibraryRequirement(), {qvToolbox::System_RequirementName()});
            // Nothing returns after this alert, so the steps below run in this case too.
            qvToolbox::Interface_ShowAlert(qvToolbox::kAlertIconStop, GenericStrings::kError(), message,
                                           QString(), kStandardButtons::kOkBtn(), QString(), QString(), false,
                                           false, nullptr, true);
            // The system cannot run the application: end with a failure code once the loop runs.
            AppServices::requestQuit(1);
        }

        const QString code = Version::kLanguageCode();
        // The whole code has to match, ignoring case: "ar" and "HE" set the flag, "en" clears it.
        Status_RTL = code.compare(QLatin1String("AR"), Qt::CaseInsensitive) == 0 ||
                     code.compare(QLatin1String("HE"), Qt::CaseInsensitive) == 0;
        Prefs_AppVersion = qvToolbox::Application_GetLongVersion();

        Prefs_CreateFolders();
        Prefs_CopyOldFiles();
        Interface_InitIcons();
        Window_Count = 0;
        // Interface_UpdateWindowMenu adds 1 before it tests for a number above 0. From -1 the
        // first window gets 0 and keeps its title, and the second gets 1 and is numbered.
        Window_Number = -1;

        // The menus were built with the unfilled captions; the names go in here. The accessors
        // throw without a menu bar, so MenuBar has to be set before this event.
        AppleAboutMenu()->setText(
            LocalizedText::fillPlaceholders(StandardMenus::kAppleAboutMenu(), {AppServices::kProductName}));
        HelpAppMenu()->setText(
            LocalizedText::fillPlaceholders(StandardMenus::kHelpAppHelpMenu(), {AppServices::kProductName}));
        HelpHomePageMenu()->setText(
            LocalizedText::fillPlaceholders(StandardMenus::kHelpHomePageMenu(), {AppServices::kMakerName}));

        icon_Img = 600;
        icon_htm = 610;
        icon_txt = 620;
        icon_mov = 630;
        icon_div = 640;
        icon_sit = 650;
        icon_pdf = 660;
        icon_doc = 670;
        icon_zip = 680;

        Prefs_Load();
        qvReview::LaunchCount += 1;
    });
}

void Main::Event_DocumentOpened(const QString& file) {
    // The program opens no documents of its own.
    Q_UNUSED(file)
}

void Main::Event_Closing() {
    // A bookmark of nothing but spaces counts as none.
    if (!Prefs_Download_Bookmark.trimmed().isEmpty())
        qvToolbox::Sandbox_Bookmark_Access_Stop(Prefs_Download_Bookmark);
}

bool Main::Event_AppleEventReceived(const QString& eventClass, const QString& eventID) {
    guarded(QStringLiteral("[Main] HandleAppleEvent (event)"), [&] {
        // A window is made only once startup is over and no main window is left, so a repeated
        // request does not pile up windows.
        if (eventClass.compare(QLatin1String("aevt"), Qt::CaseInsensitive) == 0 &&
            eventID.compare(QLatin1String("rapp"), Qt::CaseInsensitive) == 0 && !Startingup &&
            MainWindowCount <= 0)
            Document_Create();
    });
    return false;
}

void Main::Event_ReopenRequested() {
    // Remembered so that a window created by the next call can be told from one that was there
    // already: only a changed, non-null HarvelonDlg counts as new.
    Dlg_Harvelon* const before = HarvelonDlg;
    Event_AppleEventReceived(QStringLiteral("aevt"), QStringLiteral("rapp"));
    // The user asked for Harvelon again: whatever it shows comes forward, the new window or the one in front.
    QWidget* front = HarvelonDlg && HarvelonDlg != before ? HarvelonDlg : HarvelonApplication::frontWindow();
    if (!front) return;
    // Raising does not restore a minimized window, so it is restored first.
    if (front->isMinimized()) front->showNormal();
    front->raise();
    front->activateWindow();
}
