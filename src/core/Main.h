#pragma once
// The application object: one per process, reached through App(). It owns every setting (Prefs_),
// the support folders (Folder_), the file-type map, the skip rules, the address lists and the history
// for the life of the process. This header pulls in no widget so that the settings store and the crawl
// can use it; the methods that open windows are defined by the application shell (src/app).
//
// Methods are defined in the room that owns them:
//   core (src/core)       construction, App(), the error and debug logs
//   settings (src/settings)  Prefs_*, Map_*, folders, migration (Map_SetIcon: src/settings/desktop)
//   app (src/app)         events, menu handlers, window creation and placement, help, update check

#include "common/TextGrid.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class Dlg_Harvelon;
class Menu;
class QIcon;
class QWidget;

class Main : public QObject {
    Q_OBJECT
public:
    Main();
    ~Main() override;

    // ---- Fields, in declaration order --------------------------------------------------------------
    Dlg_Harvelon* HarvelonDlg = nullptr;
    bool Startingup = false;
    qint64 Window_Number = 0;
    QList<Dlg_Harvelon*> WindowPtr;  // bound 0: one empty slot
    TextGrid etx_map{0, 0};          // file-type map, rows 1.. in columns 1..9
    qint64 icon_div = 0;
    qint64 icon_doc = 0;
    qint64 icon_htm = 0;
    qint64 icon_Img = 0;
    qint64 icon_mov = 0;
    qint64 icon_pdf = 0;
    qint64 icon_sit = 0;
    qint64 icon_txt = 0;
    qint64 icon_zip = 0;
    qint64 Prefs_DephLevel = 0;
    QString Prefs_Download_Path;
    qint64 Prefs_External_Links = 0;
    qint64 Prefs_Relink = 0;
    QString Prefs_UserID;    // never saved
    QString Prefs_Password;  // never saved
    qint64 Prefs_Bandwidth = 0;
    qint64 Prefs_OnlyDeeperURLs = 0;
    qint64 Prefs_Connections = 0;
    bool Activated = false;
    QString Prefs_UserAgent;
    qint64 Prefs_TimeOut = 0;
    qint64 Prefs_UseProxy = 0;
    QString Prefs_ProxyServer;
    qint64 Prefs_ProxyPort = 0;
    qint64 Prefs_FileSize1 = 0;
    qint64 Prefs_FileSize1Rule = 0;
    qint64 Prefs_FileSize1Size = 0;
    qint64 Prefs_FileSize1Unit = 0;
    qint64 Prefs_FileSize2 = 0;
    qint64 Prefs_FileSize2Rule = 0;
    qint64 Prefs_FileSize2Size = 0;
    qint64 Prefs_FileSize2Unit = 0;
    qint64 Prefs_RebuildHierarchy = 0;
    qint64 Prefs_FileHandling = 0;
    qint64 Prefs_LogTransactions = 0;
    qint64 Prefs_LogURLs = 0;
    qint64 Prefs_LogCookies = 0;
    qint64 Prefs_LogEmails = 0;
    qint64 Prefs_LogAllContents = 0;
    qint64 Prefs_HistoryMaximun = 0;
    QStringList Url_History{QString()};  // index 0 holds nothing; most recent first from 1
    QString Prefs_ProxyUserID;
    QString Prefs_ProxyPassword;  // in memory only; kept in the credential store
    TextGrid Prefs_URL_Skip{0, 3};
    QString Folder_Prefs;  // folders: absolute paths, empty = none
    QString Folder_ConnectionLogs;
    QString Folder_TemporaryFiles;
    QString Folder_ErrorLogs;
    QString Folder_Trash;
    QString Folder_Cookies;
    QString Folder_Contents;
    QString Folder_Links;
    QString Folder_Icons;
    qint64 Window_Count = 0;
    qint64 Prefs_LogDebugInfo = 0;
    QString Prefs_AppVersion;
    // The name of the application's picture (null until the opening event has loaded it): the object
    // needs no display, the windows that draw it resolve the name.
    QString Prefs_AppIcon;
    QString Folder_Emails;
    qint64 Prefs_CheckForUpdatesAtLaunch = 0;
    qint64 Prefs_LastUpdateCheckDate = 0;
    qint64 Prefs_Window_Height = 0;
    qint64 Prefs_Window_Left = 0;
    qint64 Prefs_Window_Top = 0;
    qint64 Prefs_Window_Width = 0;
    qint64 Prefs_ExtractLinks = 0;
    TextGrid Prefs_URL_List{0, 5};
    qint64 Prefs_ListWindow_Height = 0;
    qint64 Prefs_ListWindow_Width = 0;
    qint64 Prefs_ListWindow_Top = 0;
    qint64 Prefs_ListWindow_Left = 0;
    QString Prefs_ListWindow_ListColumnWidths;
    qint64 Prefs_ListWindow_ListSortColumn = 0;
    qint64 Prefs_ListWindow_ListSortDirection = 0;
    Dlg_Harvelon* ParentWindow = nullptr;
    bool Status_RTL = false;
    qint64 MainWindowCount = 0;
    bool isSandBoxed = false;
    QString Prefs_Download_Bookmark;
    bool isBundle = false;
    qint64 Prefs_FileVersion = 0;
    qint64 Prefs_KnowledgeBaseWindow_Height = 0;
    qint64 Prefs_KnowledgeBaseWindow_Left = 0;
    qint64 Prefs_KnowledgeBaseWindow_Splitter_Top = 0;
    qint64 Prefs_KnowledgeBaseWindow_Top = 0;
    qint64 Prefs_KnowledgeBaseWindow_Width = 0;
    // ---- settings store: further fields it needs go here ---------------------------------------------
    // True once Prefs_Load has read or created the settings file in this run; until then Prefs_Save
    // leaves an existing file alone so that a failed load never costs the user's settings.
    bool Prefs_Loaded = false;
    // True while the credential store could not be read in this run: whatever password it holds is
    // unknown here, so an empty password in memory must not remove it.
    bool Prefs_ProxyPasswordUnread = false;
    // True from the password read that Prefs_Load asks of the credential store until its answer: the
    // stored password is not known yet. A password saved meanwhile replaces whatever the read brings.
    bool Prefs_ProxyPasswordPending = false;
    // True once the user has been told that the credential store could not keep the password.
    bool Prefs_ProxyPasswordNotKeptTold = false;
    // Waiting for the read's answer: each runs unless its object is gone by then.
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> Prefs_ProxyPasswordWaiters;

    // ---- Version data --------------------------------------------------------------------------------
    static constexpr int MajorVersion = 3;
    static constexpr int MinorVersion = 4;
    static constexpr int BugVersion = 8;
    static constexpr int NonReleaseVersion = 18;
    static constexpr const char* StageCode = "final";

    // ---- Logs (core) ---------------------------------------------------------------------------------
    void Log_Exception(const QString& tag, const QString& kind);
    void Log_DebugInfo(qint64 level, const QString& tag, const QString& text);

    // ---- Settings store (src/settings) ---------------------------------------------------------------
    void Prefs_Load();
    void Prefs_Save();
    void Map_Init();
    void Map_SetEntry(const QString& description, const QString& mime, const QString& ext,
                      const QString& shortExt, const QString& macType, const QString& macCreator,
                      const QString& download, const QString& parse, qint64 icon);
    // Defined by the desktop layer (src/settings/desktop): only code that draws calls it.
    QIcon Map_SetIcon(const QString& mime, const QString& nameOrUrl, qint64 a, qint64 b, qint64 c);
    void Prefs_CreateFolders();
    void Prefs_CopyOldFiles();
    QString Prefs_GetAppSupportFolder();
    // ---- settings store: further methods go here -----------------------------------------------------
    // Calls then once the credential store has answered the password read of Prefs_Load (at once when
    // no read is outstanding), unless context is gone by then.
    void Prefs_WhenProxyPasswordRead(QObject* context, std::function<void()> then);
    // Empties the proxy password, and with the next save the credential store's item, whatever the
    // store has answered so far.
    void Prefs_ForgetProxyPassword();

    // ---- Application shell (src/app): events, handlers, windows ---------------------------------------
    // Non-virtual on purpose: rooms below the shell link without it.
    bool Event_UnhandledException(const std::exception* error);
    void Event_Deactivated();
    void Event_Activated();
    void Event_DocumentCreated();
    void Event_MenuBarSelected();
    void Event_Opening();
    void Event_DocumentOpened(const QString& file);
    void Event_Closing();
    void Event_ReopenRequested();
    // ---- application shell: further methods go here --------------------------------------------------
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

Q_SIGNALS:
    // The settings in memory changed: loaded, stored, or given for this run only (the site login). Crawl
    // windows that are idle take them; a running crawl keeps its own until it ends.
    void settingsChanged();
};

// The one application object, or nullptr before it is created.
Main* App();

// The review module's persistent state, loaded and saved with the settings.
namespace qvReview {
extern qint64 LaunchCount;
extern bool Reviewed;
extern QString Review_Title;
extern QString Review_Text;
}  // namespace qvReview
