#pragma once
// The application's settings in memory, one object for the life of the process: every setting (Prefs_),
// the support folders (Folder_), the file-type map, the skip rules, the address lists and the history,
// and the error and debug logs that lie in those folders. The settings store's methods work on it.
//
// The application object (app/Main.h) is this object with the process's windows and events around it,
// and only the application shell reaches it (App()). Below the shell nobody finds it: the settings store
// is handed the object, a crawl the settings value made from it and an environment with its logs.

#include "common/TextGrid.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class AppSettings : public QObject {
    Q_OBJECT
public:
    AppSettings() = default;

    // ---- Fields, in declaration order --------------------------------------------------------------
    TextGrid etx_map{0, 0}; // file-type map, rows 1.. in columns 1..9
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
    QString Prefs_UserID;   // never saved
    QString Prefs_Password; // never saved
    qint64 Prefs_Bandwidth = 0;
    qint64 Prefs_OnlyDeeperURLs = 0;
    qint64 Prefs_Connections = 0;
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
    QStringList Url_History{QString()}; // index 0 holds nothing; most recent first from 1
    QString Prefs_ProxyUserID;
    QString Prefs_ProxyPassword; // in memory only; kept in the credential store
    TextGrid Prefs_URL_Skip{0, 3};
    QString Folder_Prefs; // folders: absolute paths, empty = none
    QString Folder_ConnectionLogs;
    QString Folder_TemporaryFiles;
    QString Folder_ErrorLogs;
    QString Folder_Trash;
    QString Folder_Cookies;
    QString Folder_Contents;
    QString Folder_Links;
    QString Folder_Icons;
    qint64 Prefs_LogDebugInfo = 0;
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
    QString Prefs_Download_Bookmark;
    qint64 Prefs_FileVersion = 0;
    qint64 Prefs_KnowledgeBaseWindow_Height = 0;
    qint64 Prefs_KnowledgeBaseWindow_Left = 0;
    qint64 Prefs_KnowledgeBaseWindow_Splitter_Top = 0;
    qint64 Prefs_KnowledgeBaseWindow_Top = 0;
    qint64 Prefs_KnowledgeBaseWindow_Width = 0;
    // ---- The settings store's own state -----------------------------------------------------------------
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

    // ---- Logs ----------------------------------------------------------------------------------------
    void Log_Exception(const QString& tag, const QString& kind);
    void Log_DebugInfo(qint64 level, const QString& tag, const QString& text);
    // Runs fn; a failure of a logged kind goes to this object's error log under tag (common/Failures.h).
    bool guarded(const QString& tag, const std::function<void()>& fn);

    // ---- Settings store ------------------------------------------------------------------------------
    void Prefs_Load();
    void Prefs_Save();
    void Map_Init();
    void Map_SetEntry(const QString& description, const QString& mime, const QString& ext,
                      const QString& shortExt, const QString& macType, const QString& macCreator,
                      const QString& download, const QString& parse, qint64 icon);
    void Prefs_CreateFolders();
    void Prefs_CopyOldFiles();
    QString Prefs_GetAppSupportFolder();
    // Calls then once the credential store has answered the password read of Prefs_Load (at once when
    // no read is outstanding), unless context is gone by then.
    void Prefs_WhenProxyPasswordRead(QObject* context, std::function<void()> then);
    // Empties the proxy password, and with the next save the credential store's item, whatever the
    // store has answered so far.
    void Prefs_ForgetProxyPassword();

Q_SIGNALS:
    // The settings in memory changed: loaded, stored, or given for this run only (the site login). Crawl
    // windows that are idle take them; a running crawl keeps its own until it ends.
    void settingsChanged();
};

// The review module's persistent state, loaded and saved with the settings.
namespace qvReview {
extern qint64 LaunchCount;
extern bool Reviewed;
extern QString Review_Title;
extern QString Review_Text;
} // namespace qvReview
