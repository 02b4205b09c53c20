/*
 * Builds the application's menus once and routes every choice and every enabling pass through one
 * list of named items. The constructor fills that list, and each window's bar then shows the same
 * popups. A chosen action reaches onTriggered, which prefers bound handlers and otherwise falls
 * back to quitting or to editing the focused text control. RefreshEnabling uses the same front
 * window and the same handler lookup, so what is enabled follows what a choice would do. The free
 * accessors at the end reach the items through the application object's MenuBar, not through the
 * shared instance.
 */
#include "app/Menu.h"

#include "app/AppServices.h"
#include "app/Main.h"
#include "common/Failures.h"
#include "common/Texts.h"
#include "common/desktop/qvToolboxDesktop.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

Menu* g_menu = nullptr;

void destroyMenu() {
    delete g_menu;
    // Cleared so that a later instance() call cannot return the deleted object.
    g_menu = nullptr;
}

// The focused text control that the platform's editing items act on, if any.
QWidget* focusedEditor() {
    QWidget* w = QApplication::focusWidget();
    if (!w) return nullptr;
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
        return w;
    // An editable combo box holds the focus on behalf of its line edit, so the inner field is
    // returned. A combo box that is not editable has none, and the null result means no editor.
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->lineEdit();
    return nullptr;
}

bool isReadOnly(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->isReadOnly();
    if (auto* e = qobject_cast<QTextEdit*>(w)) return e->isReadOnly();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->isReadOnly();
    // Any other widget counts as read-only, which keeps Cut, Paste and Clear off for it.
    return true;
}

bool hasSelection(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->hasSelectedText();
    if (auto* e = qobject_cast<QTextEdit*>(w)) return e->textCursor().hasSelection();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->textCursor().hasSelection();
    return false;
}

} // namespace

Menu& Menu::instance() {
    if (!g_menu) {
        // g_menu is set only after the constructor has returned, so nothing the constructor runs
        // may call instance(): it would start building a second menu.
        g_menu = new Menu;
        // Menus are widgets: they must go before the QApplication does.
        qAddPostRoutine(destroyMenu);
    }
    return *g_menu;
}

Menu::Menu() {
    // The order of these calls is the order of the menus in every bar, because createMenuBar walks
    // m_menus from front to back.
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
    Untitled4();
    // A window coming to the front changes which handlers are bound, and so what is enabled.
    connect(qApp, &QApplication::focusChanged, this, [this] { RefreshEnabling(); });
    // Windows enable Edit > Select All for their controls through the toolbox, which finds the item here.
    qvToolbox::setSelectAllItemResolver([self = QPointer<Menu>(this)]() -> QAction* {
        // The resolver stays with the toolbox and may outlive this object; the QPointer then reads
        // null and the answer is nullptr.
        return self ? self->item(QStringLiteral("EditSelectAllMenu")) : nullptr;
    });
}

Menu::~Menu() {
    // The menus hold the actions; the windows' bars only refer to them.
    m_menus.clear();
}

void Menu::addMenu(const QString& name, const QString& caption) {
    auto popup = std::make_unique<QMenu>(caption);
    // menu() finds popups by this object name, so it has to equal the name that addItem is given.
    popup->setObjectName(name);
    popup->menuAction()->setObjectName(name);
    popup->menuAction()->setVisible(true);
    connect(popup.get(), &QMenu::aboutToShow, this, [this] {
        // Set only for the length of this refresh. It lets frontWindow() fall back to the window
        // whose bar was clicked when no window is active yet.
        m_menuOpening = true;
        RefreshEnabling();
        m_menuOpening = false;
    });
    // The title joins the same list with an empty menuName. item() can find it by name, while
    // itemNames, installShortcuts and RefreshEnabling pass over it.
    Item title;
    title.name = name;
    title.action = popup->menuAction();
    m_items.push_back(title);
    m_menuNames << name;
    // The move comes last because popup is empty afterwards, and the lines above still read from
    // it.
    m_menus.push_back(std::move(popup));
}

void Menu::addItem(const QString& menuName, const QString& name, ItemKind kind, const QString& caption,
                   const QString& shortcut, bool autoEnable) {
    // addMenu must have run for this menu before its first item is added.
    QMenu* popup = checkedPtr(menu(menuName));
    Item item;
    item.name = name;
    item.menuName = menuName;
    item.kind = kind;
    item.autoEnable = autoEnable;
    item.separator = caption == QLatin1String("-");
    QAction* action = item.separator ? popup->addSeparator() : popup->addAction(caption);
    action->setObjectName(name);
    action->setVisible(true);
    if (!item.separator) {
        action->setShortcuts(QList<QKeySequence>{shortcutFromText(shortcut)});
        // "?" needs Shift on most keyboards; accept the key with and without it.
        if (shortcut.endsWith(QLatin1Char('?')) && !shortcut.contains(QLatin1String("Shift")))
            action->setShortcuts(
                {shortcutFromText(shortcut), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Question)});
        // AppleAboutMenu is tested by name before the kind, since its kind is ApplicationMenu too
        // and would give it the general role. The explicit NoRole keeps Qt on macOS from moving
        // items to the application menu because of their caption.
        if (kind == ItemKind::Quit)
            action->setMenuRole(QAction::QuitRole);
        else if (name == QLatin1String("AppleAboutMenu"))
            action->setMenuRole(QAction::AboutRole);
        else if (kind == ItemKind::ApplicationMenu)
            action->setMenuRole(QAction::ApplicationSpecificRole);
        else
            action->setMenuRole(QAction::NoRole);
        connect(action, &QAction::triggered, this, [this, name] { onTriggered(name); });
    }
    item.action = action;
    m_items.push_back(item);
}

void Menu::Untitled0() {
    addMenu(QStringLiteral("FileMenu"), StandardMenus::kFileMenu());
    const QString m = QStringLiteral("FileMenu");
    // The order of the addItem calls is the order on screen. With auto-enable off, a refresh
    // leaves New and Close disabled until a menu-bar-selected event turns them on.
    addItem(m, "FileNew", ItemKind::Ordinary, StandardMenus::kFileNewMenu(), "Cmd+N", false);
    addItem(m, "FileClose", ItemKind::Ordinary, StandardMenus::kFileCloseMenu(), "Cmd+W", false);
    addItem(m, "UntitledMenu6", ItemKind::Ordinary, "-", "", false);
    addItem(m, "FileQuit", ItemKind::Quit, StandardMenus::kFileQuitMenu(), "Cmd+Q", true);
}

void Menu::Untitled1() {
    addMenu(QStringLiteral("EditMenu"), StandardMenus::kEditMenu());
    const QString m = QStringLiteral("EditMenu");
    addItem(m, "EditUndo", ItemKind::Ordinary, StandardMenus::kEditUndoMenu(), "Cmd+Z", false);
    addItem(m, "UntitledMenu5", ItemKind::Ordinary, "-", "", false);
    // Cut, Copy, Paste and Clear take their state from the focused text control when no handler is
    // bound, so they need no auto-enable.
    addItem(m, "EditCut", ItemKind::Ordinary, StandardMenus::kEditCutMenu(), "Cmd+X", false);
    addItem(m, "EditCopy", ItemKind::Ordinary, StandardMenus::kEditCopyMenu(), "Cmd+C", false);
    addItem(m, "EditPaste", ItemKind::Ordinary, StandardMenus::kEditPasteMenu(), "Cmd+V", false);
    addItem(m, "EditClear", ItemKind::Ordinary, StandardMenus::kEditClearMenu(), "", false);
    addItem(m, "UntitledMenu4", ItemKind::Ordinary, "-", "", false);
    addItem(m, "EditSelectAllMenu", ItemKind::Ordinary, StandardMenus::kEditSelectAllMenu(), "Cmd+A", false);
    addItem(m, "UntitledMenu3", ItemKind::Ordinary, "-", "", false);
    addItem(m, "EditPreferences", ItemKind::Ordinary, StandardMenus::kEditPreferencesMenu(), "", false);
}

void Menu::Untitled2() {
    addMenu(QStringLiteral("DumpMenu"), Multilingua::kDumpMenu());
    const QString m = QStringLiteral("DumpMenu");
    addItem(m, "DumpShowDownloadFolderMenu", ItemKind::Ordinary, Multilingua::kShowDownloadFolderMenu(),
            "Cmd+Shift+D", true);
    addItem(m, "UntitledMenu2", ItemKind::Ordinary, "-", "", true);
    addItem(m, "DumpPause", ItemKind::Ordinary, Multilingua::kPauseMenu(), "Cmd+P", false);
    // This item has the same caption as its menu's title, so look it up by name and not by text.
    addItem(m, "DumpDump", ItemKind::Ordinary, Multilingua::kDumpMenu(), "Cmd+K", false);
}

void Menu::Untitled3() {
    // The menu is created without items.
    addMenu(QStringLiteral("WindowMenu"), StandardMenus::kWindowMenu());
}

void Menu::Untitled4() {
    addMenu(QStringLiteral("HelpMenu"), StandardMenus::kHelpMenu());
    const QString m = QStringLiteral("HelpMenu");
    addItem(m, "HelpAppMenu", ItemKind::Ordinary, StandardMenus::kHelpAppHelpMenu(), "Cmd+?", true);
    addItem(m, "HelpWhatsNewMenu", ItemKind::Ordinary, kStandardButtons::kWhatsNewBtn(), "", true);
    addItem(m, "UntitledMenu1", ItemKind::Ordinary, "-", "", true);
    addItem(m, "HelpHomePageMenu", ItemKind::Ordinary, StandardMenus::kHelpHomePageMenu(), "", true);
    addItem(m, "HelpSupportMenu", ItemKind::Ordinary, StandardMenus::kHelpSupportMenu(), "", true);
    addItem(m, "UntitledMenu0", ItemKind::Ordinary, "-", "", true);
    // The ApplicationMenu kind affects only the menu role set in addItem; handlers and enabling
    // treat the item like an ordinary one.
    addItem(m, "AppleAboutMenu", ItemKind::ApplicationMenu, StandardMenus::kAppleAboutMenu(), "", false);
    addItem(m, "AppleCheckForUpdatesMenu", ItemKind::ApplicationMenu,
            kCheckForUpdates::kCheckForUpdatesMenu(), "", true);
}

QStringList Menu::menuNames() const {
    return m_menuNames;
}

QStringList Menu::itemNames(const QString& menuName) const {
    QStringList names;
    for (const Item& i : m_items)
        if (i.menuName == menuName) names << i.name;
    return names;
}

// The pointer leads into m_items and would dangle if the vector grew. Items are added only by the
// builders that the constructor calls.
const Menu::Item* Menu::find(const QString& name) const {
    for (const Item& i : m_items)
        if (i.name == name) return &i;
    return nullptr;
}

QAction* Menu::item(const QString& name) const {
    const Item* i = find(name);
    return i ? i->action : nullptr;
}

QMenu* Menu::menu(const QString& menuName) const {
    for (const auto& m : m_menus)
        if (m->objectName() == menuName) return m.get();
    return nullptr;
}

Menu::ItemKind Menu::kind(const QString& name) const {
    const Item* i = find(name);
    // An unknown name also gives Ordinary, so this cannot tell whether an item exists.
    return i ? i->kind : ItemKind::Ordinary;
}

bool Menu::autoEnable(const QString& name) const {
    const Item* i = find(name);
    return i && i->autoEnable;
}

QMenuBar* Menu::createMenuBar(QWidget* parent) {
    auto* bar = new QMenuBar(parent);
    for (const auto& m : m_menus)
        bar->addMenu(m.get());
    bar->installEventFilter(this);
    return bar;
}

bool Menu::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the press before the bar does, so m_barWindow is set by the time aboutToShow
    // triggers a refresh. The event is passed on and the bar still opens its menu.
    if (event->type() == QEvent::MouseButtonPress)
        if (auto* bar = qobject_cast<QMenuBar*>(watched)) m_barWindow = bar->window();
    return QObject::eventFilter(watched, event);
}

void Menu::installShortcuts(QWidget* window) {
    if (!window) return;
    for (const Item& i : m_items)
        if (!i.separator && !i.menuName.isEmpty()) window->addAction(i.action);
}

QKeySequence Menu::shortcutFromText(const QString& text) {
    if (text.isEmpty()) return {};
    QString keys = text;
    // "Cmd+Shift+D" becomes "Ctrl+Shift+D", which is the portable spelling that QKeySequence
    // parses.
    keys.replace(QLatin1String("Cmd+"), QLatin1String("Ctrl+"), Qt::CaseInsensitive);
    return QKeySequence::fromString(keys, QKeySequence::PortableText);
}

void Menu::AddMenuHandler(const QString& itemName, Handler handler) {
    // A second binding for the same name replaces the first.
    m_appHandlers.insert(itemName, std::move(handler));
}

void Menu::AddMenuHandler(QWidget* window, const QString& itemName, Handler handler) {
    if (!window) return;
    // Connects only when neither table knows the window yet, so a window gets one cleanup
    // connection however many handlers it binds. SetMenuBarSelectedHandler makes the same test for
    // the same reason.
    if (!m_windowHandlers.contains(window) && !m_selectedHandlers.contains(window))
        connect(window, &QObject::destroyed, this, [this](QObject* w) { forgetWindow(w); });
    m_windowHandlers[window].insert(itemName, std::move(handler));
}

void Menu::SetMenuBarSelectedHandler(QWidget* window, std::function<void()> handler) {
    if (!window) return;
    if (!m_windowHandlers.contains(window) && !m_selectedHandlers.contains(window))
        connect(window, &QObject::destroyed, this, [this](QObject* w) { forgetWindow(w); });
    m_selectedHandlers.insert(window, std::move(handler));
}

void Menu::forgetWindow(QObject* window) {
    // By the time destroyed is emitted the widget part of the object is gone, so the pointer
    // serves only as a key and must not be cast or used.
    m_windowHandlers.remove(window);
    m_selectedHandlers.remove(window);
}

bool Menu::hasHandler(const QString& itemName, QWidget* window) const {
    if (window) {
        const auto it = m_windowHandlers.constFind(window);
        if (it != m_windowHandlers.constEnd() && it->contains(itemName)) return true;
    }
    return m_appHandlers.contains(itemName);
}

QWidget* Menu::frontWindow() const {
    // The flag is kept apart from the pointer: if the override window is deleted, the answer is
    // null and not the active window. Setting a null override returns to normal behaviour.
    if (m_frontOverrideSet) return m_frontOverride.data();
    if (QWidget* w = QApplication::activeWindow()) return w->window();
    // A click on a window's bar can open a menu before that window has become the active one (right
    // after a message box has closed, or with no window manager): the menu then serves that window.
    return m_menuOpening ? m_barWindow.data() : nullptr;
}

void Menu::setFrontWindowOverride(QWidget* window) {
    m_frontOverride = window;
    m_frontOverrideSet = window != nullptr;
}

bool Menu::Invoke(const QString& itemName, QWidget* front) {
    if (front) {
        const auto it = m_windowHandlers.constFind(front);
        if (it != m_windowHandlers.constEnd()) {
            const auto h = it->constFind(itemName);
            // Copy: the handler may close its window and so drop its own binding.
            if (h != it->constEnd()) {
                const Handler handler = *h;
                // A false answer goes on to the application's handler below.
                if (handler && handler()) return true;
            }
        }
    }
    // Looked up only after the window's handler has run, since that handler may have changed the
    // bindings.
    const auto a = m_appHandlers.constFind(itemName);
    if (a != m_appHandlers.constEnd()) {
        const Handler handler = *a;
        if (handler) return handler();
    }
    return false;
}

bool Menu::platformEditItem(const QString& name) const {
    return name == QLatin1String("EditCut") || name == QLatin1String("EditCopy") ||
           name == QLatin1String("EditPaste") || name == QLatin1String("EditClear");
}

void Menu::onTriggered(const QString& name) {
    QWidget* front = frontWindow();
    // A bound handler replaces the platform behaviour completely. If a window binds EditCopy and
    // answers false, the focused text control still does not copy.
    if (hasHandler(name, front)) {
        Invoke(name, front);
        return;
    }
    // The items the program leaves to the platform.
    if (kind(name) == ItemKind::Quit) {
        QuitApplication();
        return;
    }
    if (platformEditItem(name)) {
        QWidget* editor = focusedEditor();
        if (!editor) return;
        // Clear has to be dealt with before the slot call below: its name would turn into "clear",
        // which empties the whole control and not just the selection.
        if (name == QLatin1String("EditClear")) {
            if (auto* e = qobject_cast<QLineEdit*>(editor))
                e->del();
            else if (auto* e = qobject_cast<QTextEdit*>(editor))
                e->textCursor().removeSelectedText();
            else if (auto* e = qobject_cast<QPlainTextEdit*>(editor))
                e->textCursor().removeSelectedText();
            return;
        }
        // Dropping the four letters of "Edit" turns "EditCut" into "cut". The three remaining
        // names are slots on all three editor classes that focusedEditor() can return.
        const QByteArray slot = name.mid(4).toLower().toLatin1(); // cut, copy, paste
        QMetaObject::invokeMethod(editor, slot.constData());
    }
}

void Menu::RefreshEnabling() {
    QWidget* front = frontWindow();
    QWidget* editor = focusedEditor();
    for (const Item& i : m_items) {
        if (i.menuName.isEmpty() || i.separator) continue;
        // Items that match no case below end up disabled, and only the events after the loop can
        // enable them. For selected text in a read-only editor, Copy is on while Cut, Paste and
        // Clear are off.
        bool on = false;
        if (i.kind == ItemKind::Quit)
            on = true;
        else if (platformEditItem(i.name) && !hasHandler(i.name, front))
            on = editor &&
                 (i.name == QLatin1String("EditCopy")    ? hasSelection(editor)
                  : i.name == QLatin1String("EditPaste") ? !isReadOnly(editor)
                                                         : !isReadOnly(editor) && hasSelection(editor));
        else if (i.autoEnable)
            on = hasHandler(i.name, front);
        i.action->setEnabled(on);
    }
    // The events must follow the loop, which would otherwise overwrite what they enable. The
    // application goes first, so the front window has the last word.
    if (Main* app = App()) app->Event_MenuBarSelected();
    if (front) {
        const auto it = m_selectedHandlers.constFind(front);
        if (it != m_selectedHandlers.constEnd() && *it) {
            // Copied because the handler may replace or drop its own binding while it runs.
            const auto handler = *it;
            handler();
        }
    }
}

void Menu::QuitApplication() {
    QApplication::closeAllWindows();
    // A window that is still visible has refused to close, and the application keeps running.
    // Popup menus are top-level widgets too, so they are left out of the test.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow() && !qobject_cast<QMenu*>(w)) return; // a window refused
    AppServices::requestQuit(0);
}

namespace {
QAction* accessor(const char* name) {
    // Each step of the chain is checked for null, so callers get a failure and never a null
    // action.
    Main* app = checkedPtr(App());
    return checkedPtr(checkedPtr(app->MenuBar)->item(QString::fromLatin1(name)));
}
} // namespace

// The names in these accessors have to match those given to addItem. A mismatch still compiles and
// fails only when the accessor is called.
QAction* FileNew() {
    return accessor("FileNew");
}
QAction* FileClose() {
    return accessor("FileClose");
}
QAction* EditSelectAllMenu() {
    return accessor("EditSelectAllMenu");
}
QAction* HelpAppMenu() {
    return accessor("HelpAppMenu");
}
QAction* HelpHomePageMenu() {
    return accessor("HelpHomePageMenu");
}
QAction* AppleAboutMenu() {
    return accessor("AppleAboutMenu");
}
QAction* AppleCheckForUpdatesMenu() {
    return accessor("AppleCheckForUpdatesMenu");
}
