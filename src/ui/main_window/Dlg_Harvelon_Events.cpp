// The main window's own events and the folding of its queue part, its menu items and its toolbar.

#include "app/Main.h"
#include "app/Menu.h"
#include "common/Failures.h"
#include "common/Texts.h"
#include "common/desktop/SystemOpener.h"
#include "common/desktop/qvToolboxDesktop.h"
#include "crawler/controller/FramePacedView.h"
#include "ui/info/Dlg_Support_Chat.h"
#include "ui/lists/Dlg_AuthSettings.h"
#include "ui/lists/Dlg_Lists.h"
#include "ui/main_window/Dlg_Harvelon.h"

#include "ui/main_window/PictureCanvas.h"
#include "ui/main_window/QueueView.h"
#include "ui/main_window/Toolbar_Main.h"
#include "ui/main_window/WindowPictures.h"
#include "ui/preferences/Dlg_Prefs.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>

// Turns opening, closing, resizing, drops, menu items and toolbar presses into calls on m_crawl,
// then brings the menus, the caption and the fold state back in step. The Dump_ methods call
// m_crawl first and updateMenus after, because the menus are worked out from the state the crawl
// has just reached. That state is read from the caption of the hidden m_Push_Start, which is
// refreshed from m_crawl before it is compared. The window's height decides whether the queue part
// counts as open, and m_ownResize keeps the code's own resizing out of that decision. Access to
// the desktop and to other windows goes through the functions in Services.
Dlg_Harvelon::Services Dlg_Harvelon::SystemServices() {
    Services s;
    s.openUrl = [](const QUrl& url) { openWithSystem(url); };
    s.openFolder = [](const QString& path) { openWithSystem(QUrl::fromLocalFile(path)); };
    s.showMessage = [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
        // QMessageBox otherwise guesses the format, and a message containing markup would be shown
        // formatted instead of as written.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    s.popUpMenu = [](QMenu& menu, const QPoint& pos) { return menu.exec(pos); };
    s.showAuthSettings = [](Dlg_Harvelon*) { Dlg_AuthSettings::instance()->exec(); };
    s.showLists = [](Dlg_Harvelon*) {
        Dlg_Lists* lists = Dlg_Lists::instance();
        // show() alone does not bring forward a window that is already open, hence the raise and
        // the activation.
        lists->show();
        lists->raise();
        lists->activateWindow();
    };
    s.showPreferences = [] {
        Dlg_Prefs* prefs = Dlg_Prefs::instance();
        prefs->show();
        prefs->raise();
        prefs->activateWindow();
    };
    s.supportChat = []() -> QWidget* { return Dlg_Support_Chat::instance(); };
    // Qt reports the Command key as ControlModifier on macOS, so one test serves each platform.
    s.commandKeyDown = [] { return QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier); };
    return s;
}

// Accepts absolute http and https addresses that name a host. Text without a scheme is relative
// and a mailto address has no host, so both are refused; ftp with a host gets as far as the scheme
// test.
bool Dlg_Harvelon::OpenWebAddress(const QString& text, const std::function<void(const QUrl&)>& opener) {
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return false;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    // The result tells whether the address was acceptable, so it is true even when there is no
    // opener.
    if (opener) opener(url);
    return true;
}

// An empty optional means that the item offers no plain text, while an empty string is a valid
// drop. The semicolon in the prefix admits "text/plain;charset=utf-8" but not a longer type name
// that merely begins the same way.
std::optional<QString> Dlg_Harvelon::DroppedText(const QMimeData* item) {
    if (!item) return std::nullopt;
    for (const QString& format : item->formats())
        if (format == QLatin1String("text/plain") || format.startsWith(QLatin1String("text/plain;")))
            return item->text();
    return std::nullopt;
}

bool Dlg_Harvelon::IsEventImplemented(const QString& eventName) {
    static const QStringList events = {QStringLiteral("Activated"),       QStringLiteral("Closing"),
                                       QStringLiteral("Deactivated"),     QStringLiteral("DropObject"),
                                       QStringLiteral("MenuBarSelected"), QStringLiteral("Opening"),
                                       QStringLiteral("Resized")};
    return events.contains(eventName);
}

// ---- Opening and closing ---------------------------------------------------------------------------------

void Dlg_Harvelon::Event_Opening() {
    guarded(QStringLiteral("[Dlg_Harvelon] Open (event)"), [&] {
        Main* app = checkedPtr(App());
        // Both counters raised here are lowered in Event_Closing, so the two methods must run in
        // pairs.
        app->MainWindowCount += 1;
        m_ToolbarMain->PauseButton->setEnabled(false);
        m_ToolbarMain->StopButton->setEnabled(false);
        setAcceptDrops(true);
        app->Window_Count += 1;
        m_ST_GeneralStatus->setText(kHelp::kHelp_Disclosure());
        m_Canvas1->setBackdrop(WindowPictures::named(QStringLiteral("IconNote")));
        qvToolbox::Interface_SetButtonHeight(m_Push_Start);
        m_Push_Start->setVisible(false);
        // A starting value for ShowList; Event_Resized replaces it whenever it finds the window
        // unfolded.
        FullHeight = 437;
        // Flags, address records, the address box's rows and the dump type.
        m_crawl->Event_Opening();
        // Must follow the crawl's own opening, which sets the flags the caption depends on.
        syncPushStartCaption();
    });
}

void Dlg_Harvelon::Event_Closing() {
    Main* app = checkedPtr(App());
    app->MainWindowCount -= 1;
    // The frame's top-left corner and the window's own size: the measure the application places new
    // windows by, so a window reopens exactly where and as large as it was.
    app->Prefs_Window_Left = x();
    app->Prefs_Window_Top = y();
    app->Prefs_Window_Height = height();
    app->Prefs_Window_Width = width();
    // Ends a crawl that still runs, without a word, so that no worker or timer outlives the window, and
    // hands the dump type back to the application.
    m_crawl->Event_Closing();
    // Saved only now because the geometry above and the dump type handed back by m_crawl must
    // already be in the preferences.
    app->Prefs_Save();
    app->HarvelonDlg = nullptr;
    app->Window_Count -= 1;
}

void Dlg_Harvelon::closeEvent(QCloseEvent* event) {
    if (!m_closed) {
        // Set before the call, so that a second close event, even one arriving during
        // Event_Closing, cannot lower the window counters twice.
        m_closed = true;
        Event_Closing();
    }
    event->accept();
}

void Dlg_Harvelon::Event_Activated() {
    m_crawl->Event_Activated();
    syncPushStartCaption();
}

void Dlg_Harvelon::Event_Deactivated() {
    guarded(QStringLiteral("[Dlg_Harvelon] Deactivate (event)"), [] {});
}

// Qt sends the same ActivationChange for gaining and losing activation, so isActiveWindow() has to
// tell the two apart.
void Dlg_Harvelon::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            Event_Activated();
        else
            Event_Deactivated();
    }
}

// ---- Folding
// -----------------------------------------------------------------------------------------------

void Dlg_Harvelon::Event_Resized() {
    const int top = m_LB_Queue->geometry().top();
    const int height = ContentHeight();
    // The folded height is exactly one less than the list's top. With the list at 200, a height of
    // 199 counts as folded and 200 as unfolded. FullHeight is recorded only in the unfolded case,
    // so folding never overwrites the height to return to.
    if (top - 1 < height) {
        FullHeight = height;
        m_DisclosureTriangle1->setChecked(true);
    } else {
        m_DisclosureTriangle1->setChecked(false);
    }
    const bool open = m_DisclosureTriangle1->isChecked();
    for (QWidget* w : DisclosureGroup())
        w->setVisible(open);
}

void Dlg_Harvelon::ShowList(bool show) {
    if (show) {
        SetContentHeight(int(FullHeight));
        // The minimum limits the user's resizing of an unfolded window again.
        if (FullHeight >= MinHeight) setQtMinimum(MinHeight);
    } else {
        // This is the greatest height that Event_Resized still reads as folded, so the triangle
        // stays unchecked after the resize.
        SetContentHeight(m_LB_Queue->geometry().top() - 1);
    }
}

// Raises the minimum and grows the window only if it is shorter; a taller one keeps its height.
void Dlg_Harvelon::unfoldToMinimum() {
    setQtMinimum(MinHeight);
    if (ContentHeight() < MinHeight) SetContentHeight(MinHeight);
}

void Dlg_Harvelon::contentResized() {
    // Nonzero while the window's own code changes the size. A counter rather than a flag lets such
    // stretches nest without the inner one ending the outer.
    if (m_ownResize > 0) return;
    Event_Resized();
    // Only code folds below the minimum: a folded window that the user or the application makes
    // taller unfolds to at least the minimum, as the minimum limits every other resizing.
    if (m_DisclosureTriangle1->isChecked() && foldedMinimum()) unfoldToMinimum();
}

void Dlg_Harvelon::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The menu bar takes its room only once it is shown: measure again and keep the minimum in step.
    ++m_ownResize;
    applyLayout();
    setQtMinimum(m_contentMinimum);
    --m_ownResize;
    // Resizes during the counted stretch were skipped, so the final height is judged once here.
    contentResized();
    // Applies to the first showing only; a window folded later and then hidden is not unfolded by
    // this step when it returns.
    if (!m_shownOnce) {
        m_shownOnce = true;
        // A new window is first seen unfolded, whatever height it was placed at.
        if (foldedMinimum() || ContentHeight() < MinHeight) unfoldToMinimum();
    }
}

void Dlg_Harvelon::DisclosureTriangle1_Opening() {
    ShowList(false);
}

void Dlg_Harvelon::DisclosureTriangle1_ValueChanged() {
    ShowList(m_DisclosureTriangle1->isChecked());
}

// ---- Dropped text ----------------------------------------------------------------------------------------

void Dlg_Harvelon::Event_DropObject(const QMimeData* item) {
    const std::optional<QString> text = DroppedText(item);
    // Only a missing text stops here; an empty one goes on and clears the address box.
    if (!text) return;
    const qsizetype end = text->indexOf(QLatin1Char('\n'));
    // Only the first line is taken: "a\nb" gives "a", and text without a line break is used whole.
    m_CB_URL->setEditText(end < 0 ? *text : text->left(end));
}

// Uses the same test as dropEvent, so what is accepted on entering is also accepted when it is let
// go.
void Dlg_Harvelon::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedText(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void Dlg_Harvelon::dropEvent(QDropEvent* event) {
    if (!DroppedText(event->mimeData())) {
        event->ignore();
        return;
    }
    Event_DropObject(event->mimeData());
    event->acceptProposedAction();
}

// ---- Menus
// -------------------------------------------------------------------------------------------------

QAction* Dlg_Harvelon::MenuItem(const QString& name) const {
    return Menu::instance().item(name);
}

void Dlg_Harvelon::AddMenuHandlers() {
    // Makes repeated calls harmless, as each handler is registered once for this window. The names
    // must match those the menu items are looked up by.
    if (m_menuHandlersAdded) return;
    m_menuHandlersAdded = true;
    Menu& bar = Menu::instance();
    bar.AddMenuHandler(this, QStringLiteral("DumpDump"), [this] { return _DumpDump_Action(); });
    bar.AddMenuHandler(this, QStringLiteral("FileClose"), [this] { return _FileClose_Action(); });
    bar.AddMenuHandler(this, QStringLiteral("EditSelectAllMenu"),
                       [this] { return _EditSelectAllMenu_Action(); });
    bar.AddMenuHandler(this, QStringLiteral("EditUndo"), [this] { return _EditUndo_Action(); });
    bar.AddMenuHandler(this, QStringLiteral("EditPreferences"), [this] { return _EditPreferences_Action(); });
    bar.AddMenuHandler(this, QStringLiteral("DumpPause"), [this] { return _DumpPause_Action(); });
    bar.AddMenuHandler(this, QStringLiteral("DumpShowDownloadFolderMenu"),
                       [this] { return _DumpShowDownloadFolderMenu_Action(); });
    bar.SetMenuBarSelectedHandler(this, [this] { Event_MenuBarSelected(); });
}

void Dlg_Harvelon::syncPushStartCaption() {
    const QString caption = m_crawl->PushStartCaption();
    if (m_Push_Start->text() != caption) m_Push_Start->setText(caption);
}

void Dlg_Harvelon::Event_MenuBarSelected() {
    guarded(QStringLiteral("[Dlg_Harvelon] EnableMenuItems (event)"), [&] {
        // ComputeMenuState recognises a running crawl by this caption, so a stale one would give
        // the wrong menu state.
        syncPushStartCaption();
        const bool focused = !FocusedControl.isNull();
        applyMenuState(ComputeMenuState(m_Push_Start->text(), m_crawl->Status_isPaused, focused,
                                        focused ? FocusedControl->currentText() : QString(), Undo_Buffer));
    });
}

void Dlg_Harvelon::applyMenuState(const MenuState& s) {
    checkedPtr(DumpShowDownloadFolderMenu())->setEnabled(s.showDownloadFolderEnabled);
    checkedPtr(DumpDump())->setEnabled(s.dumpEnabled);
    checkedPtr(FileClose())->setEnabled(s.closeEnabled);
    checkedPtr(EditSelectAllMenu())->setEnabled(s.selectAllEnabled);
    checkedPtr(EditUndo())->setEnabled(s.undoEnabled);
    QAction* dump = checkedPtr(DumpDump());
    dump->setText(s.dumpText);
    dump->setShortcut(CommandShortcut(s.dumpShortcut));
    QAction* pause = checkedPtr(DumpPause());
    pause->setEnabled(s.pauseEnabled);
    pause->setShortcut(CommandShortcut(s.pauseShortcut));
    checkedPtr(EditPreferences())->setEnabled(s.preferencesEnabled);
}

// The order matters: pending output is shown first, then the caption is brought up to date, and
// only then are the menus refreshed, since their state is computed from it.
void Dlg_Harvelon::updateMenus() {
    // A command or a change of state: what the crawl wrote during the frame shows with it.
    if (m_pacedView) m_pacedView->flush();
    syncPushStartCaption();
    Menu::instance().RefreshEnabling();
}

bool Dlg_Harvelon::_DumpDump_Action() {
    // One item both starts and cancels, so the caption is refreshed before it decides which. A
    // paused crawl whose caption is not Cancel goes to Dump_Start.
    syncPushStartCaption();
    if (m_Push_Start->text() == kStandardButtons::kCancelBtn()) {
        m_crawl->StopCommand();
        // StopCommand is called on m_crawl directly, so the menus are updated here; Dump_Start
        // does that itself.
        updateMenus();
    } else {
        Dump_Start();
    }
    return false;
}

bool Dlg_Harvelon::_FileClose_Action() {
    // Leads through closeEvent, so the menu item and the window's close button share the same
    // shutdown.
    close();
    return false;
}

bool Dlg_Harvelon::_EditSelectAllMenu_Action() {
    // Needs an editable combo box, as QComboBox returns a null lineEdit() for any other.
    if (FocusedControl)
        FocusedControl->lineEdit()->setSelection(0, int(FocusedControl->currentText().size()));
    return false;
}

bool Dlg_Harvelon::_EditUndo_Action() {
    // Undo_Buffer itself stays unchanged here, so once the text equals it ComputeMenuState
    // disables the item: there is one step of undo and no redo.
    if (FocusedControl) FocusedControl->setEditText(Undo_Buffer);
    return false;
}

bool Dlg_Harvelon::_EditPreferences_Action() {
    // The services may be left unset; calling an empty std::function would throw.
    if (m_services.showPreferences) m_services.showPreferences();
    return false;
}

bool Dlg_Harvelon::_DumpPause_Action() {
    Dump_Pause();
    return false;
}

bool Dlg_Harvelon::_DumpShowDownloadFolderMenu_Action() {
    ShowDownloadFolder();
    return false;
}

// ---- Crawl commands ------------------------------------------------------------------------------------

void Dlg_Harvelon::Dump_Start() {
    m_crawl->Dump_Start();
    updateMenus();
}

void Dlg_Harvelon::Dump_Pause() {
    m_crawl->Dump_Pause();
    updateMenus();
}

void Dlg_Harvelon::Dump_Cancel() {
    m_crawl->Dump_Cancel();
    updateMenus();
}

void Dlg_Harvelon::Dump_Finish(const QString& message, const QString& picture) {
    m_crawl->Dump_Finish(message, picture);
    updateMenus();
}

void Dlg_Harvelon::ShowDownloadFolder() {
    m_crawl->ShowDownloadFolder();
}

void Dlg_Harvelon::URLHistory_Load() {
    m_crawl->URLHistory_Load();
}

// ---- Toolbar -------------------------------------------------------------------------------------------

void Dlg_Harvelon::ToolbarMain_Opening() {}

// Dispatches on the action's object name, so renaming a toolbar item without changing its branch
// here leaves the button without effect. A null item gives an empty name, which matches no branch.
void Dlg_Harvelon::ToolbarMain_Pressed(QAction* item) {
    const QString name = item ? item->objectName() : QString();
    if (name == QLatin1String("DumpButton")) {
        Dump_Start();
    } else if (name == QLatin1String("PauseButton")) {
        Dump_Pause();
    } else if (name == QLatin1String("StopButton")) {
        m_crawl->StopCommand();
        updateMenus();
    } else if (name == QLatin1String("ListsButton")) {
        // Set before the lists open, so that code running during their opening already finds this
        // window there.
        checkedPtr(App())->ParentWindow = this;
        if (m_services.showLists) m_services.showLists(this);
    } else if (name == QLatin1String("AuthenticationButton")) {
        // Only ticks the box. If it is ticked already, Qt emits no toggled signal and nothing
        // further happens.
        m_CK_Auth->setChecked(true);
    } else if (name == QLatin1String("DownloadsButton")) {
        ShowDownloadFolder();
    } else if (name == QLatin1String("HelpButton")) {
        Main* app = checkedPtr(App());
        app->ParentWindow = this;
        QWidget* chat = m_services.supportChat ? m_services.supportChat() : nullptr;
        if (!chat) return;
        // A zero in either coordinate is enough to take the ShowDialog path: left 0 with top 120
        // goes there, while 40 and 120 simply shows the window where it is.
        if (app->Prefs_KnowledgeBaseWindow_Left == 0 || app->Prefs_KnowledgeBaseWindow_Top == 0) {
            app->ShowDialog(chat, this, false);
        } else {
            chat->show();
            chat->raise();
        }
    } else if (name == QLatin1String("PreferencesButton")) {
        if (m_services.showPreferences) m_services.showPreferences();
    }
}
