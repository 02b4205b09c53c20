#pragma once
// The application object: one per process, reached through App() by the application shell and the
// windows. It is the application's settings (settings/AppSettings.h: every setting, folder and list,
// and the logs) with the process's windows, events and menu bar around it. Its methods are the shell's
// (src/app): events, menu handlers, window creation and placement, help, the update check.
//
// Only the floors above the crawl reach it: a library below the shell that names App() fails the build
// (its floor check, in CMakeLists.txt, leaves the name undefined).

#include "core/AppVersion.h"
#include "settings/AppSettings.h"

#include <QList>
#include <QString>

#include <exception>

class Dlg_Harvelon;
class Menu;
class QIcon;
class QWidget;

class Main : public AppSettings {
    Q_OBJECT
public:
    Main();
    ~Main() override;

    // ---- The running process -------------------------------------------------------------------------
    Dlg_Harvelon* HarvelonDlg = nullptr;
    bool Startingup = false;
    qint64 Window_Number = 0;
    QList<Dlg_Harvelon*> WindowPtr; // bound 0: one empty slot
    bool Activated = false;
    qint64 Window_Count = 0;
    QString Prefs_AppVersion;
    Dlg_Harvelon* ParentWindow = nullptr;
    bool Status_RTL = false;
    qint64 MainWindowCount = 0;
    bool isSandBoxed = false;
    bool isBundle = false;
    // The name of the application's picture (null until the opening event has loaded it): the object
    // needs no display, the windows that draw it resolve the name.
    QString Prefs_AppIcon;

    // ---- Version data --------------------------------------------------------------------------------
    static constexpr int MajorVersion = AppVersion::Major;
    static constexpr int MinorVersion = AppVersion::Minor;
    static constexpr int BugVersion = AppVersion::Bug;
    static constexpr int NonReleaseVersion = AppVersion::NonRelease;
    static constexpr const char* StageCode = AppVersion::StageCode;

    // The icon of a kind of file (settings/desktop/FileTypeIcons.h) over this object's file-type map.
    QIcon Map_SetIcon(const QString& mime, const QString& nameOrUrl, qint64 a, qint64 b, qint64 c);

    // ---- Events -------------------------------------------------------------------------------------------
    bool Event_UnhandledException(const std::exception* error);
    void Event_Deactivated();
    void Event_Activated();
    void Event_DocumentCreated();
    void Event_MenuBarSelected();
    void Event_Opening();
    void Event_DocumentOpened(const QString& file);
    void Event_Closing();
    void Event_ReopenRequested();
    // A reopen request of the system (event class "aevt", ID "rapp"); answers whether it was handled.
    bool Event_AppleEventReceived(const QString& eventClass, const QString& eventID);

    // The shared menu bar, installed at start-up; the item accessors find items through it.
    Menu* MenuBar = nullptr;

    // Menu handlers bound at start-up; each answers whether it handled the choice.
    bool _FileNew_Action();
    bool _AppleAboutMenu_Action();
    bool _FileOpen_Action();
    bool _WindowMenuUntitled_Action();
    bool _HelpAppMenu_Action();
    bool _HelpHomePageMenu_Action();
    bool _HelpSupportMenu_Action();
    bool _AppleCheckForUpdatesMenu_Action();
    bool _HelpWhatsNewMenu_Action();

    // Main windows: creation, numbering, placement; dialogs centred over a main window.
    void Document_Create();
    void Interface_UpdateWindowMenu(const QString& title);
    void Document_SetSize();
    void ShowDialog(QWidget* window, Dlg_Harvelon* parent, bool modal);
    void Interface_InitIcons();
    void RemoveBOM(QWidget* field);

    // The launch-time update check, at most once a day.
    void Prefs_CheckForUpdates();

    // The user guide and the news window.
    void Help_Show();
    QString Help_GetManual(const QString& folder, const QString& language, const QString& file);
    void ShowWhatsNew();
};

// The one application object, or nullptr before it is created.
Main* App();

// guarded() of the windows and the shell: a failure of a logged kind goes to the application's error log.
bool guarded(const QString& tag, const std::function<void()>& fn);
