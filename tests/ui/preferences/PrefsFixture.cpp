/*
 * Gives a test a clean set of application settings and restores the previous ones when it ends.
 * SetUp copies the current values into Saved, installs an in-memory credential store, redirects
 * the settings folder to a temporary one, loads from there and then hands the window its fake
 * services. The test drives the shared window and reads results from the application object, the
 * settings file or the store. Store answers and window deletions wait in the event queue until
 * answerStore or settle delivers them, so the test decides when they happen. TearDown closes the
 * window before it restores anything.
 */
#include "PrefsFixture.h"

#include "settings/SettingsStore.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTreeWidget>

// Every setting the window loads or stores, and what the fixture itself changes.
struct PrefsTest::Saved {
    // SetUp fills this struct by position, so the member order must match its initialiser; two
    // swapped neighbours of one type would still compile and restore the wrong settings.
    TextGrid map, skip;
    QString path, agent, server, user, password, folderPrefs;
    qint64 depth, external, relink, deeper, bandwidth, connections, timeOut, useProxy, port;
    // size1 and size2 are the on/off switches of the two size rules; the numbers they compare with
    // are amount1 and amount2.
    qint64 size1, rule1, amount1, unit1, size2, rule2, amount2, unit2, rebuild, handling;
    qint64 logT, logU, logC, logE, logA, logD, update;
    bool loaded, unread, pending, told;
    // Loading the settings file also sets these.
    QStringList history;
    TextGrid lists;
    qint64 extract, historyMax, lastCheck, fileVersion, winL, winT, winW, winH, listL, listT, listW, listH, sortCol,
        sortDir;
    QString widths, bookmark;
};

void PrefsTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    Main* m = App();
    // Taken before anything below changes a setting. A new setting needs a member in Saved, a
    // value here and a line in TearDown.
    m_saved = std::make_shared<Saved>(Saved{
        m->etx_map, m->Prefs_URL_Skip, m->Prefs_Download_Path, m->Prefs_UserAgent, m->Prefs_ProxyServer,
        m->Prefs_ProxyUserID, m->Prefs_ProxyPassword, m->Folder_Prefs, m->Prefs_DephLevel, m->Prefs_External_Links,
        m->Prefs_Relink, m->Prefs_OnlyDeeperURLs, m->Prefs_Bandwidth, m->Prefs_Connections, m->Prefs_TimeOut,
        m->Prefs_UseProxy, m->Prefs_ProxyPort, m->Prefs_FileSize1, m->Prefs_FileSize1Rule, m->Prefs_FileSize1Size,
        m->Prefs_FileSize1Unit, m->Prefs_FileSize2, m->Prefs_FileSize2Rule, m->Prefs_FileSize2Size,
        m->Prefs_FileSize2Unit, m->Prefs_RebuildHierarchy, m->Prefs_FileHandling, m->Prefs_LogTransactions,
        m->Prefs_LogURLs, m->Prefs_LogCookies, m->Prefs_LogEmails, m->Prefs_LogAllContents, m->Prefs_LogDebugInfo,
        m->Prefs_CheckForUpdatesAtLaunch, m->Prefs_Loaded, m->Prefs_ProxyPasswordUnread,
        m->Prefs_ProxyPasswordPending, m->Prefs_ProxyPasswordNotKeptTold,
        m->Url_History, m->Prefs_URL_List, m->Prefs_ExtractLinks, m->Prefs_HistoryMaximun,
        m->Prefs_LastUpdateCheckDate, m->Prefs_FileVersion, m->Prefs_Window_Left, m->Prefs_Window_Top,
        m->Prefs_Window_Width, m->Prefs_Window_Height, m->Prefs_ListWindow_Left, m->Prefs_ListWindow_Top,
        m->Prefs_ListWindow_Width, m->Prefs_ListWindow_Height, m->Prefs_ListWindow_ListSortColumn,
        m->Prefs_ListWindow_ListSortDirection, m->Prefs_ListWindow_ListColumnWidths, m->Prefs_Download_Bookmark});
    // In place before Prefs_Load, so the password read goes to this store.
    secrets = std::make_shared<InMemoryCredentialStore>();
    SettingsStore::setCredentialStore(secrets);
    m->Folder_Prefs = dir.path();
    // A first run: the defaults and the built-in map, written to the temporary folder.
    m->Prefs_Load();
    // Finishes the password read that loading may have queued, so its answer can't arrive in the
    // middle of a test.
    answerStore();
    ASSERT_TRUE(m->Prefs_Loaded);
    m->Prefs_Download_Path = dir.path() + QStringLiteral("/Downloads");

    Dlg_Prefs::Services s;
    s.popUpMenu = [this](QMenu& menu, const QPoint&) -> QAction* {
        // Separators are skipped because an action without data reads as 0 and would match a
        // menuTag of 0.
        for (QAction* a : menu.actions())
            if (!a->isSeparator() && a->data().toInt() == menuTag) return a;
        return nullptr;
    };
    s.commandKeyDown = [this] {
        ++commandKeyReads;
        return commandKey;
    };
    s.chooseFolder = [this](QWidget*) {
        ++folderRequests;
        return chosenFolder;
    };
    Dlg_Prefs::setServices(s);
}

void PrefsTest::TearDown() {
    // Closed while the fake services and the test's settings are still in place.
    if (Dlg_Prefs* w = Dlg_Prefs::existing()) w->close();
    settle();
    // The lambdas hold this fixture's pointer, so they must go before it is destroyed.
    Dlg_Prefs::setServices({});
    Main* m = App();
    const Saved& s = *m_saved;
    m->etx_map = s.map;
    m->Prefs_URL_Skip = s.skip;
    m->Prefs_Download_Path = s.path;
    m->Prefs_UserAgent = s.agent;
    m->Prefs_ProxyServer = s.server;
    m->Prefs_ProxyUserID = s.user;
    m->Prefs_ProxyPassword = s.password;
    m->Folder_Prefs = s.folderPrefs;
    m->Prefs_DephLevel = s.depth;
    m->Prefs_External_Links = s.external;
    m->Prefs_Relink = s.relink;
    m->Prefs_OnlyDeeperURLs = s.deeper;
    m->Prefs_Bandwidth = s.bandwidth;
    m->Prefs_Connections = s.connections;
    m->Prefs_TimeOut = s.timeOut;
    m->Prefs_UseProxy = s.useProxy;
    m->Prefs_ProxyPort = s.port;
    m->Prefs_FileSize1 = s.size1;
    m->Prefs_FileSize1Rule = s.rule1;
    m->Prefs_FileSize1Size = s.amount1;
    m->Prefs_FileSize1Unit = s.unit1;
    m->Prefs_FileSize2 = s.size2;
    m->Prefs_FileSize2Rule = s.rule2;
    m->Prefs_FileSize2Size = s.amount2;
    m->Prefs_FileSize2Unit = s.unit2;
    m->Prefs_RebuildHierarchy = s.rebuild;
    m->Prefs_FileHandling = s.handling;
    m->Prefs_LogTransactions = s.logT;
    m->Prefs_LogURLs = s.logU;
    m->Prefs_LogCookies = s.logC;
    m->Prefs_LogEmails = s.logE;
    m->Prefs_LogAllContents = s.logA;
    m->Prefs_LogDebugInfo = s.logD;
    m->Prefs_CheckForUpdatesAtLaunch = s.update;
    m->Prefs_Loaded = s.loaded;
    m->Prefs_ProxyPasswordUnread = s.unread;
    m->Prefs_ProxyPasswordPending = s.pending;
    m->Prefs_ProxyPasswordNotKeptTold = s.told;
    m->Url_History = s.history;
    m->Prefs_URL_List = s.lists;
    m->Prefs_ExtractLinks = s.extract;
    m->Prefs_HistoryMaximun = s.historyMax;
    m->Prefs_LastUpdateCheckDate = s.lastCheck;
    m->Prefs_FileVersion = s.fileVersion;
    m->Prefs_Window_Left = s.winL;
    m->Prefs_Window_Top = s.winT;
    m->Prefs_Window_Width = s.winW;
    m->Prefs_Window_Height = s.winH;
    m->Prefs_ListWindow_Left = s.listL;
    m->Prefs_ListWindow_Top = s.listT;
    m->Prefs_ListWindow_Width = s.listW;
    m->Prefs_ListWindow_Height = s.listH;
    m->Prefs_ListWindow_ListSortColumn = s.sortCol;
    m->Prefs_ListWindow_ListSortDirection = s.sortDir;
    m->Prefs_ListWindow_ListColumnWidths = s.widths;
    m->Prefs_Download_Bookmark = s.bookmark;
    // Leaves a fresh, empty store behind, so a password from this test can't show up in the next
    // one.
    SettingsStore::setCredentialStore(std::make_shared<InMemoryCredentialStore>());
    SettingsStore::setPasswordNotKeptNotice(nullptr);
}

Dlg_Prefs* PrefsTest::open() {
    return Dlg_Prefs::instance();
}

void PrefsTest::answerStore() {
    // Handling one answer may queue another request, hence the rounds. The limit of ten keeps a
    // store that never finishes from hanging the test; the assertion then reports it.
    for (int round = 0; round < 10 && secrets->pending() > 0; ++round)
        QCoreApplication::sendPostedEvents(secrets.get());
    ASSERT_EQ(secrets->pending(), 0);
}

void PrefsTest::settle() {
    // A null receiver means any object, but only deferred deletions are delivered; other posted
    // events stay queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QByteArray PrefsTest::settingsFile() const {
    QFile f(dir.path() + QStringLiteral("/Preferences"));
    // A file that can't be opened gives an empty array, so check for that before comparing two
    // readings.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QTreeWidgetItem* PrefsTest::typeRow(Dlg_Prefs* w, const QString& ext) {
    QTreeWidget* list = w->LB_Map();
    // The extensions are on the second level of the tree, under their group rows, with the text in
    // column 0.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        for (int j = 0; j < list->topLevelItem(i)->childCount(); ++j)
            if (list->topLevelItem(i)->child(j)->text(0) == ext) return list->topLevelItem(i)->child(j);
    return nullptr;
}

int PrefsTest::mapRow(const TextGrid& map, const QString& ext) {
    // Rows count from 1, which leaves 0 free to mean not found; column 3 holds the extension.
    for (int r = 1; r <= map.rowBound(); ++r)
        if (map.at(r, 3) == ext) return r;
    return 0;
}
