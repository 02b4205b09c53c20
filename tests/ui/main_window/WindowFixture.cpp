/*
 * Gives each window test known application fields and puts the saved ones back afterwards. SetUp()
 * copies the shared fields and then points settings and downloads at a temporary folder. open()
 * creates windows whose outside services write into the fixture's members, and TearDown() deletes
 * the windows that are left before it restores the fields.
 */
#include "WindowFixture.h"

#include "app/Menu.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QMenu>

// SetUp() fills this by position, so the order here must match the list there; two swapped
// neighbours of the same type would compile without complaint.
struct WindowTest::Saved {
    qint64 mainWindowCount, windowCount, extractLinks, left, top, width, height, kbLeft, kbTop;
    QStringList history;
    TextGrid lists;
    QString user, password, folderPrefs, downloadPath;
    bool loaded;
    Dlg_Harvelon* parentWindow;
};

void WindowTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    Main* app = App();
    m_saved = std::make_shared<Saved>(
        Saved{app->MainWindowCount, app->Window_Count, app->Prefs_ExtractLinks, app->Prefs_Window_Left,
              app->Prefs_Window_Top, app->Prefs_Window_Width, app->Prefs_Window_Height,
              app->Prefs_KnowledgeBaseWindow_Left, app->Prefs_KnowledgeBaseWindow_Top, app->Url_History,
              app->Prefs_URL_List, app->Prefs_UserID, app->Prefs_Password, app->Folder_Prefs,
              app->Prefs_Download_Path, app->Prefs_Loaded, app->ParentWindow});
    SettingsStore::setCredentialStore(std::make_shared<InMemoryCredentialStore>());
    app->Folder_Prefs = dir.path();
    app->Prefs_Loaded = true;
    app->Prefs_Download_Path = dir.path() + QStringLiteral("/Downloads");
    // One empty entry, with which a new window's address box still has a count of 0.
    app->Url_History = QStringList{QString()};
    app->Prefs_URL_List = TextGrid(0, 5);
    app->Prefs_UserID.clear();
    app->Prefs_Password.clear();
}

void WindowTest::TearDown() {
    // Cleared first, as the override may name a window that is deleted just below.
    Menu::instance().setFrontWindowOverride(nullptr);
    for (const QPointer<Dlg_Harvelon>& w : windows)
        delete w.data();
    // Comes before the restoring, so that whatever windows change on their way out is overwritten.
    settle();
    Main* app = App();
    const Saved& s = *m_saved;
    app->MainWindowCount = s.mainWindowCount;
    app->Window_Count = s.windowCount;
    app->Prefs_ExtractLinks = s.extractLinks;
    app->Prefs_Window_Left = s.left;
    app->Prefs_Window_Top = s.top;
    app->Prefs_Window_Width = s.width;
    app->Prefs_Window_Height = s.height;
    app->Prefs_KnowledgeBaseWindow_Left = s.kbLeft;
    app->Prefs_KnowledgeBaseWindow_Top = s.kbTop;
    app->Url_History = s.history;
    app->Prefs_URL_List = s.lists;
    app->Prefs_UserID = s.user;
    app->Prefs_Password = s.password;
    app->Folder_Prefs = s.folderPrefs;
    app->Prefs_Download_Path = s.downloadPath;
    app->Prefs_Loaded = s.loaded;
    app->ParentWindow = s.parentWindow;
}

Dlg_Harvelon* WindowTest::open() {
    auto* w = new Dlg_Harvelon();
    windows.append(w);
    // A reference, so the assignments reach the window itself.
    Dlg_Harvelon::Services& s = w->services();
    s.openUrl = [this](const QUrl& url) { openedUrls.append(url); };
    s.openFolder = [this](const QString& path) { openedFolders.append(path); };
    s.showMessage = [this](QWidget*, const QString& text) { messages.append(text); };
    s.popUpMenu = [this](QMenu& menu, const QPoint&) { return menuAnswer ? menuAnswer(menu) : nullptr; };
    s.showAuthSettings = [this](Dlg_Harvelon*) {
        ++authShown;
        if (authAnswer) authAnswer();
    };
    s.showLists = [this](Dlg_Harvelon*) { ++listsShown; };
    s.showPreferences = [this] { ++prefsShown; };
    s.supportChat = [] { return nullptr; };
    s.commandKeyDown = [this] { return commandKey; };
    return w;
}

void WindowTest::settle() {
    // processEvents() may leave deferred deletions waiting, so they are sent explicitly; the null
    // receiver means all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}
