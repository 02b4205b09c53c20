// The main window's controls: the queue list, the address box, the dump-type selector, the site-login
// check box and the connection picture.

#include "app/Main.h"
#include "common/Failures.h"
#include "common/Texts.h"
#include "ui/main_window/Dlg_Harvelon.h"
#include "ui/main_window/PictureCanvas.h"
#include "ui/main_window/QueueListProxy.h"
#include "ui/main_window/QueueView.h"
#include "ui/main_window/WindowPictures.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>

// ---- Queue list
// --------------------------------------------------------------------------------------------

void Dlg_Harvelon::LB_Queue_Opening() {
    auto* proxy = qobject_cast<QueueListProxy*>(m_LB_Queue->model());
    checkedPtr(proxy)->setColumnAlignment(4, Qt::AlignRight);
    proxy->setHeading(0, Multilingua::kStatus());
    proxy->setHeading(2, QStringLiteral("URL"));
    proxy->setHeading(3, Multilingua::kType());
    proxy->setHeading(4, Multilingua::kSize());
    proxy->setHeading(5, QString());
}

void Dlg_Harvelon::LB_Queue_DoublePressed() {
    const QModelIndexList rows = m_LB_Queue->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    const int row = rows.first().row();
    const QueueModel* queue = m_crawl->model();
    if (row < 0 || row >= queue->count()) return;
    // A double-click is the mouse's own: the key counts as held whatever came before.
    if (m_services.commandKeyDown && m_services.commandKeyDown()) {
        if (m_services.showMessage)
            m_services.showMessage(this, QStringLiteral("Retries=") + queue->cell(row, QueueColumn::Retries) +
                                             QLatin1Char('\n') + QStringLiteral("Status=") +
                                             queue->cell(row, QueueColumn::State));
        return;
    }
    // Addresses come from crawled pages: only web addresses go to the system.
    OpenWebAddress(queue->cell(row, QueueColumn::Address), m_services.openUrl);
}

void Dlg_Harvelon::Push_Start_Pressed() {}

void Dlg_Harvelon::Timer_DoEvents_Action() {}

// ---- Address box -----------------------------------------------------------------------------------------

void Dlg_Harvelon::CB_URL_Opening() {
    m_CB_URL->lineEdit()->setAcceptDrops(true);
}

void Dlg_Harvelon::CB_URL_DropObject(const QMimeData* item) {
    const std::optional<QString> text = DroppedText(item);
    if (!text) return;
    const qsizetype end = text->indexOf(QLatin1Char('\n'));
    m_CB_URL->setEditText(end < 0 ? *text : text->left(end));
}

void Dlg_Harvelon::CB_URL_FocusReceived() {
    FocusedControl = m_CB_URL;
    Undo_Buffer = m_CB_URL->currentText();
    updateMenus();
}

void Dlg_Harvelon::CB_URL_FocusLost() {
    FocusedControl = nullptr;
    updateMenus();
}

void Dlg_Harvelon::CB_URL_SelectionChanged(int row) {
    const QString text = m_CB_URL->currentText();
    // The clear item is known by its row's tag: a history entry or a list that happens to read the
    // same is an ordinary choice.
    const bool clearItem = row >= 0 && row < m_CB_URL->count() &&
                           m_CB_URL->itemData(row, Qt::UserRole).toInt() == ClearHistoryTag &&
                           text == GenericMenus::kClearRecentMenu();
    if (clearItem) {
        Main* app = checkedPtr(App());
        app->Url_History = QStringList{QString()};
        app->Prefs_Save();
        URLHistory_Load();
        m_CB_URL->setCurrentIndex(-1);
        m_CB_URL->setEditText(QString());
    } else if (text.isEmpty()) {
        m_CB_URL->setCurrentIndex(-1);
    }
}

bool Dlg_Harvelon::CB_URL_KeyDown(const QString& key) {
    if (!key.isEmpty() && (key.at(0).unicode() == 3 || key.at(0).unicode() == 13)) Dump_Start();
    return false;
}

void Dlg_Harvelon::CB_URL_TextChanged() {
    // Each removal stores the text, which runs this handler again; that run finds nothing more to do.
    for (const QChar c : {QChar(13), QChar(10), QChar(9)}) {
        QString text = m_CB_URL->currentText();
        if (text.contains(c)) {
            text.remove(c);
            m_CB_URL->setEditText(text);
        }
    }
    setWindowTitle(m_CB_URL->currentText());
    updateMenus();
}

// ---- Dump type -------------------------------------------------------------------------------------------

void Dlg_Harvelon::Canvas2_Opening() {
    m_Canvas2->setBackdrop(WindowPictures::named(QStringLiteral("Icon_DoubleArrow")));
}

bool Dlg_Harvelon::Canvas2_MouseDown(int x, int y) {
    // No parent: the window may go away while the menu is up.
    QMenu menu;
    QAction* site =
        menu.addAction(WindowPictures::named(QStringLiteral("Icon_Menu_Server")), Multilingua::kWebSite());
    QAction* page = menu.addAction(WindowPictures::named(QStringLiteral("Icon_Menu_WebPage")),
                                   Multilingua::kSinglePage());
    const qint64 type = m_crawl->Prefs_ExtractLinks;
    site->setCheckable(true);
    site->setChecked(type == 1);
    page->setCheckable(true);
    page->setChecked(type == 0);
    const QPoint at = m_Canvas2->mapToGlobal(QPoint(x, y));
    QPointer<Dlg_Harvelon> self(this);
    QAction* chosen = m_services.popUpMenu ? m_services.popUpMenu(menu, at) : nullptr;
    if (!self || !chosen) return false;
    const QString text = chosen->text();
    if (text == Multilingua::kWebSite())
        m_crawl->SetDumpType(1);
    else if (text == Multilingua::kSinglePage())
        m_crawl->SetDumpType(0);
    else
        m_crawl->Interface_SelectDumpType();
    return false;
}

// ---- Site login ------------------------------------------------------------------------------------------

bool Dlg_Harvelon::CK_Auth_MouseDown(int, int) {
    return true;
}

void Dlg_Harvelon::CK_Auth_MouseUp(int, int) {
    m_CK_Auth->setChecked(true);
}

void Dlg_Harvelon::CK_Auth_ValueChanged() {
    m_crawl->Prefs_Auth = m_CK_Auth->isChecked();
    if (!m_CK_Auth->isChecked()) return;
    QPointer<Dlg_Harvelon> self(this);
    if (m_services.showAuthSettings) m_services.showAuthSettings(this);
    if (!self) return;
    Main* app = checkedPtr(App());
    if (app->Prefs_UserID.isEmpty() || app->Prefs_Password.isEmpty()) {
        m_CK_Auth->setChecked(false);
        m_crawl->Prefs_Auth = false;
    }
}

void Dlg_Harvelon::CV_ConnectionStatus_Opening() {
    m_CV_ConnectionStatus->setBackdrop(WindowPictures::named(QStringLiteral("IconUnplugged")));
}

// ---- Event routing of the child controls
// --------------------------------------------------------------------

bool Dlg_Harvelon::eventFilter(QObject* watched, QEvent* event) {
    // The content area changes size with the window and whenever the menu bar or the toolbar does.
    if (watched == centralWidget()) {
        if (event->type() == QEvent::Resize) contentResized();
        return QMainWindow::eventFilter(watched, event);
    }
    // Filters hear of clicks even on a disabled widget; a crawl disables the box to keep them out.
    if (watched == m_CK_Auth && m_CK_Auth->isEnabled()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton) break;
            return CK_Auth_MouseDown(e->position().toPoint().x(), e->position().toPoint().y());
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton) break;
            CK_Auth_MouseUp(e->position().toPoint().x(), e->position().toPoint().y());
            return true;
        }
        default:
            break;
        }
        return QMainWindow::eventFilter(watched, event);
    }

    const bool onBox = watched == m_CB_URL || watched == m_CB_URL->lineEdit();
    if (!onBox) return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        // The box and its line edit both hear of one focus change; the first one counts.
        if (!FocusedControl) CB_URL_FocusReceived();
        break;
    case QEvent::FocusOut:
        // Opening the box's own list is no loss of focus.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason && FocusedControl &&
            !m_CB_URL->hasFocus() && !m_CB_URL->lineEdit()->hasFocus())
            CB_URL_FocusLost();
        break;
    case QEvent::ShortcutOverride: {
        // The line edit claims the undo keys for its own undo; while the Edit menu's Undo is on, the
        // keys belong to it, which puts back the text the box had when it got the focus.
        auto* e = static_cast<QKeyEvent*>(event);
        QAction* undo = EditUndo();
        if (undo && undo->isEnabled() && !undo->shortcut().isEmpty() &&
            QKeySequence(e->keyCombination()) == undo->shortcut()) {
            e->ignore();
            return true;
        }
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (watched == m_CB_URL->lineEdit()) {
            auto* e = static_cast<QDropEvent*>(event);
            if (DroppedText(e->mimeData()))
                e->acceptProposedAction();
            else
                e->ignore();
            return true;
        }
        break;
    case QEvent::Drop:
        if (watched == m_CB_URL->lineEdit()) {
            auto* e = static_cast<QDropEvent*>(event);
            CB_URL_DropObject(e->mimeData());
            e->acceptProposedAction();
            return true;
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}
