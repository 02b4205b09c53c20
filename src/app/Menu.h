#pragma once
// The one menu bar of the application: File, Edit, Dump, Window and Help. Every menu and item has a
// name unique in the bar; code finds items by name and binds handlers to names. There is one QAction
// per item, shared by the QMenuBar of every window, so a caption, shortcut or enabled state that one
// window sets is what all windows show.
//
// Handlers: the application binds its own (AddMenuHandler(name, fn)); a window binds its own for the
// items it serves (AddMenuHandler(window, name, fn)); bindings of a window go away with the window.
// Choosing an item runs the handler of the window in front first; when it is missing or answers false
// (not handled), the application's handler runs.
//
// Enabling: items with auto-enable are enabled when the window in front or the application has a
// handler for them; the others are disabled and then enabled by the menu-bar-selected events of the
// application (Main::Event_MenuBarSelected) and of the window in front. RefreshEnabling() runs that
// pass; it runs when a menu opens and when a window becomes active, and a window calls it when its
// state changes (a crawl starts, pauses or ends) so that shortcuts act on current states.

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

class Menu : public QObject {
public:
    enum class ItemKind { Ordinary, Quit, ApplicationMenu };
    using Handler = std::function<bool()>;

    // The shared instance (created on the first call; needs the QApplication).
    static Menu& instance();

    // ---- Structure ------------------------------------------------------------------------------------
    // The five menus' names in bar order: FileMenu, EditMenu, DumpMenu, WindowMenu, HelpMenu.
    QStringList menuNames() const;
    // The names of a menu's items, top to bottom, separators included.
    QStringList itemNames(const QString& menuName) const;
    // The item (or the title item of a menu) of that name anywhere in the bar, or nullptr.
    QAction* item(const QString& name) const;
    // The popup of a menu, shared by every window's bar, or nullptr.
    QMenu* menu(const QString& menuName) const;
    ItemKind kind(const QString& name) const;
    bool autoEnable(const QString& name) const;

    // A new menu bar showing the shared menus, for a window's QMainWindow::setMenuBar.
    QMenuBar* createMenuBar(QWidget* parent = nullptr);
    // For a window without a menu bar: the items' shortcuts work while that window is in front.
    void installShortcuts(QWidget* window);

    // "Cmd+K", "Cmd+Shift+D", "Cmd+?" (Cmd is Ctrl here, Command on macOS); empty text gives none.
    static QKeySequence shortcutFromText(const QString& text);

    // ---- Handlers -------------------------------------------------------------------------------------
    void AddMenuHandler(const QString& itemName, Handler handler);
    void AddMenuHandler(QWidget* window, const QString& itemName, Handler handler);
    // The window's menu-bar-selected event, run by RefreshEnabling while the window is in front.
    void SetMenuBarSelectedHandler(QWidget* window, std::function<void()> handler);
    bool hasHandler(const QString& itemName, QWidget* window = nullptr) const;

    // Runs the handlers bound to itemName as a choice of the item would, with front as the window in
    // front; returns true when a handler reported the choice as handled.
    bool Invoke(const QString& itemName, QWidget* front);
    // The window in front: the active window, or nullptr. Tests may set one.
    QWidget* frontWindow() const;
    void setFrontWindowOverride(QWidget* window);

    // Updates the enabling of every item now (see above).
    void RefreshEnabling();

    // What the quit item does: closes every window (a main window saves the settings as it closes),
    // then quits unless a window refused to close.
    static void QuitApplication();

    ~Menu() override;

protected:
    // Notes which window's bar a click opens a menu from.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Menu();
    struct Item {
        QString name;
        QString menuName; // empty for a title item
        ItemKind kind = ItemKind::Ordinary;
        bool autoEnable = false;
        bool separator = false;
        QAction* action = nullptr;
    };
    // The constructor's five builders, one per menu in bar order.
    void Untitled0();
    void Untitled1();
    void Untitled2();
    void Untitled3();
    void Untitled4();
    void addMenu(const QString& name, const QString& caption);
    void addItem(const QString& menuName, const QString& name, ItemKind kind, const QString& caption,
                 const QString& shortcut, bool autoEnable);
    const Item* find(const QString& name) const;
    void onTriggered(const QString& name);
    void forgetWindow(QObject* window);
    bool platformEditItem(const QString& name) const;

    std::vector<Item> m_items;
    std::vector<std::unique_ptr<QMenu>> m_menus;
    QStringList m_menuNames;
    QHash<QString, Handler> m_appHandlers;
    QHash<QObject*, QHash<QString, Handler>> m_windowHandlers;
    QHash<QObject*, std::function<void()>> m_selectedHandlers;
    QPointer<QWidget> m_frontOverride;
    bool m_frontOverrideSet = false;
    // The window whose bar was clicked last, and whether one of the menus is being opened right now.
    QPointer<QWidget> m_barWindow;
    bool m_menuOpening = false;
};

// Item accessors: the item of that name in the application's menu bar. They throw NilObjectException
// when the application object has no menu bar or the bar has no such item.
QAction* FileNew();
QAction* FileClose();
QAction* EditSelectAllMenu();
QAction* HelpAppMenu();
QAction* HelpHomePageMenu();
QAction* AppleAboutMenu();
QAction* AppleCheckForUpdatesMenu();
