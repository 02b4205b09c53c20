#pragma once
// The settings one crawl runs with, as one value: built from the application's settings (with the
// limits a hand-edited settings file must not pass), then shared read-only by the crawl document, its
// workers and the page work. A running crawl is never changed under its workers: a change makes a new
// value, and the crawl takes it when it is idle again.
//
// A new setting is one field here and one line in FromApplication (src/app/CrawlSettingsFromApplication.cpp).

#include "common/TextGrid.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AppSettings;

struct CrawlSettings {
    // ---- What the workers read; a worker made without a crawl runs with these values -----------------
    qint64 Prefs_DepthLevel = 500; // 500 and above: no limit
    QString Prefs_Download_Path = DefaultDownloadPath();
    TextGrid Prefs_etx_map{0, 0};  // file-type map rows 1.. in columns 1..9
    TextGrid Prefs_URL_Skip{0, 3}; // skip rules rows 1.. in columns 1..3
    qint64 Prefs_HeadBeforeGet = 0;
    qint64 Prefs_LogTransactions = 1;
    qint64 Prefs_LogAllContents = 0;
    qint64 Prefs_LogLinks = 0;
    qint64 Prefs_LogCookies = 0;
    qint64 Prefs_LogEmails = 0;
    qint64 Prefs_FileSize1 = 0;
    qint64 Prefs_FileSize1Rule = 3;
    qint64 Prefs_FileSize1Size = 200;
    qint64 Prefs_FileSize1Unit = 1;
    qint64 Prefs_FileSize2 = 0;
    qint64 Prefs_FileSize2Rule = 1;
    qint64 Prefs_FileSize2Size = 1;
    qint64 Prefs_FileSize2Unit = 2;
    qint64 Prefs_RebuildHierarchy = 1;
    qint64 Prefs_FileHandling = 1;
    bool Prefs_SaveFile = true;
    qint64 Prefs_AllowExternalURL = 0;
    qint64 Prefs_Relink = 1;
    QString Prefs_UserID;
    QString Prefs_Password;
    qint64 Prefs_OnlyDeeperURLs = 0;
    QString Prefs_UserAgent = QStringLiteral("Mozilla/3.0 (Macintosh; I; PPC)");
    qint64 Prefs_TimeOut = 10; // seconds
    qint64 Prefs_UseProxy = 0;
    QString Prefs_ProxyServer;
    qint64 Prefs_ProxyPort = 0;
    QString Prefs_ProxyUserID;
    QString Prefs_ProxyPassword; // held in memory only; the credential store keeps it
    // The window's own two flags: the dump type (1 whole site) and whether the site login is used. The
    // application's dump type is where a new window starts; the crawl document puts its own in before
    // a crawl.
    qint64 Prefs_ExtractLinks = 1;
    bool Prefs_Auth = false; // site credentials are given only while this is on
    // The support folders the crawl logs and the harvested addresses go to (empty: not kept).
    QString Folder_ConnectionLogs;
    QString Folder_Contents;
    QString Folder_Links;
    QString Folder_Cookies;
    QString Folder_Emails;
    // The application's own folder for temporary files: a body only the contents log wants is spooled
    // there (empty: it stays in memory).
    QString Folder_TemporaryFiles;

    // ---- What the crawl document reads -----------------------------------------------------------------
    qint64 Prefs_Connections = 0; // the highest worker number: connections - 1
    // Read anew from the feed's current() value, never from a crawl's own (which and when: the settings
    // a crawl reads anew, in CrawlController).
    qint64 Prefs_Bandwidth = 250;     // the dispatch timer's period in milliseconds
    TextGrid Prefs_URL_List{0, 5};    // the named address lists
    qint64 Prefs_HistoryMaximun = 25; // the most start addresses the history keeps

    // The value of the application's settings now, each held within what a crawl can work with. Made by
    // the shell (src/app), which builds the crawl's environment; the crawl itself never reads them.
    static CrawlSettings FromApplication(const AppSettings& app);
    // The download folder of a worker made without a crawl: the localized name of the downloads folder.
    static QString DefaultDownloadPath();
};

// Where a crawl document hears of the application's settings: the value as it is now, and a signal each
// time they change. The application shell feeds it from the application object; tests feed their own.
class CrawlSettingsFeed : public QObject {
    Q_OBJECT
public:
    using Source = std::function<CrawlSettings()>;
    explicit CrawlSettingsFeed(Source source, QObject* parent = nullptr);

    // A value made from the settings as they are at this moment.
    std::shared_ptr<const CrawlSettings> current() const;
    // The settings changed: one new value for every listener.
    void notifyChanged();

Q_SIGNALS:
    void changed(const std::shared_ptr<const CrawlSettings>& settings);

private:
    Source m_source;
};
