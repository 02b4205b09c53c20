// The crawl's settings as the shell makes them from the application object's, with every clamp. Kept in
// a library of its own (hv_appsettings) so that the tests of the crawl's floors build their settings as
// the program does, without linking the windows.
#include "crawler/worker/CrawlSettings.h"
#include "settings/AppSettings.h"

#include <algorithm>

namespace {
// A table copied cell by cell into the given width, so that the crawl never shares rows with the
// settings; cells the source does not have stay empty.
TextGrid copyTable(const TextGrid& from, int columns) {
    const int rows = qMax(0, from.rowBound());
    TextGrid to(rows, columns);
    const int width = qMin(columns, from.colBound());
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= width; ++c)
            to.set(r, c, from.at(r, c));
    return to;
}
} // namespace

CrawlSettings CrawlSettings::FromApplication(const AppSettings& m) {
    CrawlSettings s;
    s.Prefs_DepthLevel = m.Prefs_DephLevel == 0 ? 500 : m.Prefs_DephLevel;
    s.Prefs_Download_Path = m.Prefs_Download_Path;
    s.Prefs_etx_map = copyTable(m.etx_map, 9);
    s.Prefs_URL_Skip = copyTable(m.Prefs_URL_Skip, 3);
    // The size rules are applied by the header-only request, so either rule switches it on.
    s.Prefs_HeadBeforeGet = (m.Prefs_FileSize1 == 1 || m.Prefs_FileSize2 == 1 || m.Prefs_FileHandling == 1 ||
                             m.Prefs_FileHandling == 3)
                                ? 1
                                : 0;
    s.Prefs_LogTransactions = m.Prefs_LogTransactions;
    s.Prefs_LogAllContents = m.Prefs_LogAllContents;
    s.Prefs_LogLinks = m.Prefs_LogURLs;
    s.Prefs_LogCookies = m.Prefs_LogCookies;
    s.Prefs_LogEmails = m.Prefs_LogEmails;
    s.Prefs_FileSize1 = m.Prefs_FileSize1;
    s.Prefs_FileSize1Rule = m.Prefs_FileSize1Rule;
    s.Prefs_FileSize1Size = m.Prefs_FileSize1Size;
    s.Prefs_FileSize1Unit = m.Prefs_FileSize1Unit;
    s.Prefs_FileSize2 = m.Prefs_FileSize2;
    s.Prefs_FileSize2Rule = m.Prefs_FileSize2Rule;
    s.Prefs_FileSize2Size = m.Prefs_FileSize2Size;
    s.Prefs_FileSize2Unit = m.Prefs_FileSize2Unit;
    s.Prefs_RebuildHierarchy = m.Prefs_RebuildHierarchy;
    s.Prefs_FileHandling = m.Prefs_FileHandling;
    s.Prefs_SaveFile = true;
    s.Prefs_AllowExternalURL = m.Prefs_External_Links;
    s.Prefs_Relink = m.Prefs_Relink;
    s.Prefs_UserID = m.Prefs_UserID;
    s.Prefs_Password = m.Prefs_Password;
    s.Prefs_OnlyDeeperURLs = m.Prefs_OnlyDeeperURLs;
    s.Prefs_UserAgent = m.Prefs_UserAgent;
    // A hand-edited settings file must not give a crawl no worker or hundreds of them, a time-out that
    // fires at once, a timer that never waits or a port that does not exist.
    s.Prefs_TimeOut = qMax<qint64>(1, m.Prefs_TimeOut);
    s.Prefs_UseProxy = m.Prefs_UseProxy;
    s.Prefs_ProxyServer = m.Prefs_ProxyServer;
    s.Prefs_ProxyPort = std::clamp<qint64>(m.Prefs_ProxyPort, 0, 65535);
    s.Prefs_ProxyUserID = m.Prefs_ProxyUserID;
    s.Prefs_ProxyPassword = m.Prefs_ProxyPassword;
    s.Prefs_ExtractLinks = m.Prefs_ExtractLinks;
    s.Folder_ConnectionLogs = m.Folder_ConnectionLogs;
    s.Folder_Contents = m.Folder_Contents;
    s.Folder_Links = m.Folder_Links;
    s.Folder_Cookies = m.Folder_Cookies;
    s.Folder_Emails = m.Folder_Emails;
    s.Folder_TemporaryFiles = m.Folder_TemporaryFiles;
    s.Prefs_Connections = std::clamp<qint64>(m.Prefs_Connections, 1, 15) - 1;
    s.Prefs_Bandwidth = qMax<qint64>(1, m.Prefs_Bandwidth);
    s.Prefs_URL_List = m.Prefs_URL_List;
    s.Prefs_HistoryMaximun = m.Prefs_HistoryMaximun > 0 ? m.Prefs_HistoryMaximun : 25;
    return s;
}
