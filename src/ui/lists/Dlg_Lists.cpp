// The lists window: construction, saved state, loading and saving the rows, the toolbar commands, the
// window's events and menus. Cell presses, the list-name menu and drops are in Dlg_Lists_Editing.cpp.

#include "ui/lists/Dlg_Lists.h"

#include "app/Main.h"
#include "app/Menu.h"
#include "common/Failures.h"
#include "common/Texts.h"
#include "common/desktop/WindowPlacement.h"
#include "common/desktop/qvToolboxDesktop.h"
#include "ui/lists/AddressListBox.h"
#include "ui/lists/ListDrops.h"
#include "ui/lists/ListWindowState.h"
#include "ui/lists/Toolbar_Lists.h"
#include "ui/main_window/Dlg_Harvelon.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLayout>
#include <QMenu>
#include <QVBoxLayout>

namespace {
QPointer<Dlg_Lists> g_lists;

// Clears a flag when the scope ends, however it ends.
struct FlagScope {
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    bool& m_flag;
};
} // namespace

Dlg_Lists* Dlg_Lists::instance() {
    // A window that is closing goes away with the next pass of the event loop: the next use is a new one.
    if (!g_lists || g_lists->m_closing) g_lists = new Dlg_Lists();
    return g_lists;
}

Dlg_Lists* Dlg_Lists::existing() {
    return g_lists;
}

Dlg_Lists::Dlg_Lists() : QMainWindow(nullptr) {
    popUpMenu = [](QMenu& menu, const QPoint& at) { return menu.exec(at); };
    _Layout();
    CreateControls();
    AddMenuHandlers();
    Event_Opening();
}

// ---- Construction -----------------------------------------------------------------------------------

void Dlg_Lists::_Layout() {
    setObjectName(QStringLiteral("Dlg_Lists"));
    setWindowTitle(GenericStrings::kLists());
    // A closed window is gone; the next use builds a new one from the settings.
    setAttribute(Qt::WA_DeleteOnClose, true);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setMinimumSize(DesignWidth, DesignHeight);
    setMaximumSize(MaxSize, MaxSize);
}

void Dlg_Lists::CreateControls() {
    _CreateControls0();
    ensurePolished();
    // The design size is the area under the toolbar, where the list stands: the window grows by the
    // toolbar's height.
    resize(DesignWidth, DesignHeight);
    if (layout()) layout()->activate();
    m_toolbarHeight = qMax(0, height() - centralWidget()->height());
    setMinimumSize(DesignWidth, DesignHeight + m_toolbarHeight);
    resize(DesignWidth, DesignHeight + m_toolbarHeight);
    if (layout()) layout()->activate();
}

void Dlg_Lists::_CreateControls0() {
    m_ToolbarLists = new Toolbar_Lists(this);
    addToolBar(Qt::TopToolBarArea, m_ToolbarLists);
    connect(m_ToolbarLists, &Toolbar_Lists::Pressed, this, [this](QAction* item) { ToolbarLists_Pressed(item); });

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("Content"));
    setCentralWidget(content);
    // The list follows the window's four edges and leaves 14 pixels free under it.
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 14);
    box->setSpacing(0);

    m_ToolbarSeparator = new QFrame(content);
    m_ToolbarSeparator->setObjectName(QStringLiteral("ToolbarSeparator"));
    m_ToolbarSeparator->setFrameShape(QFrame::HLine);
    m_ToolbarSeparator->setGeometry(1068, -19, 40, 21);
    m_ToolbarSeparator->hide();

    m_LB_Addresses = new AddressListBox(content);
    QFont small = m_LB_Addresses->font();
    small.setPixelSize(11);
    m_LB_Addresses->setFont(small);
    box->addWidget(m_LB_Addresses);
    setTabOrder(m_LB_Addresses, m_LB_Addresses);
    m_LB_Addresses->cellPressed = [this](int row, int column, int x, int y) {
        return LB_Addresses_CellPressed(row, column, x, y);
    };
    m_LB_Addresses->doublePressed = [this] { LB_Addresses_DoublePressed(); };
    m_LB_Addresses->dropObject = [this](const QMimeData* item) { LB_Addresses_DropObject(item); };
    connect(m_LB_Addresses, &QTreeWidget::itemSelectionChanged, this, [this] { LB_Addresses_SelectionChanged(); });
    connect(m_LB_Addresses->header(), &QHeaderView::sectionClicked, this, [this](int c) { headingClicked(c); });

    // Each control's opening, before the window's.
    ToolbarLists_Opening(m_ToolbarLists);
    LB_Addresses_Opening();
}

void Dlg_Lists::ToolbarLists_Opening(Toolbar_Lists*) {}

// ---- Saved state ------------------------------------------------------------------------------------------

void Dlg_Lists::Interface_RestoreState() {
    Main& m = *checkedPtr(App());
    AddressListBox* list = m_LB_Addresses;

    // The list spans the window's width; percentages are of that.
    const int total = width() - 2 * list->frameWidth();
    // The design widths stand in for a text that gives none (the first run).
    const QString text = m.Prefs_ListWindow_ListColumnWidths.trimmed().isEmpty()
                             ? QStringLiteral("80%,20%")
                             : m.Prefs_ListWindow_ListColumnWidths;
    const QList<std::optional<int>> widths = ListWindowState::parseWidths(text, total, list->columnCount());
    for (int c = 0; c < widths.size(); ++c)
        if (widths.at(c)) list->header()->resizeSection(c, *widths.at(c));

    // A column that only an edited file can name falls back to the first.
    const qint64 c = m.Prefs_ListWindow_ListSortColumn;
    const int column = c >= 0 && c < list->columnCount() ? int(c) : 0;
    const qint64 d = m.Prefs_ListWindow_ListSortDirection;
    const int direction = d == -1 || d == 0 || d == 1 ? int(d) : m_sortDirection;
    // The list is still empty: only the state and the heading change.
    m_sortColumn = column;
    m_sortDirection = direction;
    list->header()->setSortIndicator(column, direction < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
    list->header()->setSortIndicatorShown(direction != 0);

    const std::optional<QRect> bounds =
        WindowPlacement::restore({m.Prefs_ListWindow_Left, m.Prefs_ListWindow_Top, m.Prefs_ListWindow_Width,
                                  m.Prefs_ListWindow_Height},
                                 DesignWidth, DesignHeight, m_toolbarHeight);
    if (!bounds) return;
    // The frame's top-left corner and the size of the area under the toolbar, the measure
    // Interface_SaveState stores.
    resize(bounds->width(), bounds->height() + m_toolbarHeight);
    move(bounds->topLeft());
    m.Prefs_ListWindow_Left = bounds->left();
    m.Prefs_ListWindow_Top = bounds->top();
    m.Prefs_ListWindow_Width = bounds->width();
    m.Prefs_ListWindow_Height = bounds->height();
}

void Dlg_Lists::Interface_SaveState() {
    Main& m = *checkedPtr(App());
    m.Prefs_ListWindow_Top = y();
    m.Prefs_ListWindow_Left = x();
    m.Prefs_ListWindow_Height = height() - m_toolbarHeight;
    m.Prefs_ListWindow_Width = width();
    QList<int> widths;
    for (int c = 0; c < m_LB_Addresses->columnCount(); ++c)
        widths.append(m_LB_Addresses->header()->sectionSize(c));
    m.Prefs_ListWindow_ListColumnWidths = ListWindowState::widthsText(widths);
    m.Prefs_ListWindow_ListSortColumn = m_sortColumn;
    m.Prefs_ListWindow_ListSortDirection = m_sortDirection;
    m.Prefs_Save();
}

QSize Dlg_Lists::ContentSize() const {
    return {width(), height() - m_toolbarHeight};
}

void Dlg_Lists::SetSort(int column, int direction) {
    if (column < 0 || column >= m_LB_Addresses->columnCount()) return;
    m_sortColumn = column;
    m_sortDirection = direction < 0 ? -1 : direction > 0 ? 1 : 0;
    QHeaderView* header = m_LB_Addresses->header();
    header->setSortIndicatorShown(m_sortDirection != 0);
    if (m_sortDirection == 0) return;
    m_LB_Addresses->sortItems(column, m_sortDirection < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void Dlg_Lists::headingClicked(int column) {
    // A click on the sort column turns its direction round; another column starts ascending.
    const int direction = column == m_sortColumn && m_sortDirection == 1 ? -1 : 1;
    SetSort(column, direction);
}

// ---- Rows --------------------------------------------------------------------------------------------------

void Dlg_Lists::AddURL(const QString& url, const QString& listName, bool enabled) {
    auto* item = new QTreeWidgetItem();
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsUserCheckable |
                   Qt::ItemNeverHasChildren);
    // Whatever comes in, the settings file's TABs and line breaks stay out.
    item->setText(0, ListDrops::clean(url));
    item->setText(1, ListDrops::clean(listName));
    item->setCheckState(0, enabled ? Qt::Checked : Qt::Unchecked);
    m_LB_Addresses->addTopLevelItem(item);
}

void Dlg_Lists::LoadList() {
    m_LB_Addresses->clear();
    const TextGrid& lists = checkedPtr(App())->Prefs_URL_List;
    for (int i = 1; i <= lists.rowBound(); ++i)
        AddURL(lists.at(i, 1), lists.at(i, 2), lists.at(i, 3) == QLatin1String("1"));
}

void Dlg_Lists::SaveList() {
    // A save can deactivate the window again (a message about the file, the address box's rebuild):
    // that must not start a second save inside the first.
    if (m_saving) return;
    FlagScope saving(m_saving);
    Main& m = *checkedPtr(App());
    // What is being typed into a cell counts as the cell's text.
    m_LB_Addresses->commitOpenEditor();
    TextGrid lists(0, 5);
    for (int i = 0; i < m_LB_Addresses->rowCount(); ++i) {
        const QTreeWidgetItem* item = m_LB_Addresses->row(i);
        const QString url = item->text(0);
        if (url.trimmed().isEmpty()) continue;
        const int r = lists.appendRow();
        lists.set(r, 1, url);
        lists.set(r, 2, item->text(1));
        lists.set(r, 3, item->checkState(0) == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0"));
    }
    m.Prefs_URL_List = lists;
    m.Prefs_Save();
    if (ParentWindow) ParentWindow->URLHistory_Load();
}

void Dlg_Lists::DeleteSelection() {
    const QList<int> selected = m_LB_Addresses->selectedRows();
    if (selected.isEmpty()) return;
    QString collected;
    for (int row : selected)
        collected += m_LB_Addresses->row(row)->text(0).trimmed();
    const QString message =
        selected.size() == 1
            ? kAlerts::kAlert_Remove().replace(QLatin1String("%1"), m_LB_Addresses->row(selected.first())->text(0))
            : kAlerts::kAlertDeleteSelectedItems();
    qint64 answer = qvToolbox::kAlertChoiceAction;
    if (!collected.trimmed().isEmpty())
        answer = qvToolbox::Interface_ShowAlert(qvToolbox::kAlertIconQuestion, GenericStrings::kCaution(), message,
                                                QString(), kStandardButtons::kOkBtn(),
                                                kStandardButtons::kCancelBtn(), QString(), true, false, nullptr,
                                                false);
    if (answer != qvToolbox::kAlertChoiceAction) return;
    // The rows asked about, whatever happened to the selection while the question was open.
    for (auto it = selected.crbegin(); it != selected.crend(); ++it)
        delete m_LB_Addresses->takeTopLevelItem(*it);
}

void Dlg_Lists::Duplicate() {
    const int count = m_LB_Addresses->rowCount();
    for (int i = count - 1; i >= 0; --i) {
        const QTreeWidgetItem* item = m_LB_Addresses->row(i);
        if (item->isSelected()) AddURL(item->text(0), item->text(1), item->checkState(0) == Qt::Checked);
    }
}

// ---- Toolbar -----------------------------------------------------------------------------------------------

void Dlg_Lists::ToolbarLists_Pressed(QAction* item) {
    const QString name = item ? item->objectName() : QString();
    const QList<int> selected = m_LB_Addresses->selectedRows();
    if (name == QLatin1String("NewButton")) {
        AddURL(QString(), GenericStrings::kDefault(), true);
        m_LB_Addresses->editCell(m_LB_Addresses->rowCount() - 1, 0);
    } else if (name == QLatin1String("EditButton")) {
        if (!selected.isEmpty()) m_LB_Addresses->editCell(selected.first(), 0);
    } else if (name == QLatin1String("DeleteButton")) {
        if (!selected.isEmpty()) DeleteSelection();
    } else if (name == QLatin1String("DuplicateButton")) {
        if (!selected.isEmpty()) Duplicate();
    }
}

// ---- Window events and menus ---------------------------------------------------------------------------

void Dlg_Lists::AddMenuHandlers() {
    Menu& bar = Menu::instance();
    bar.AddMenuHandler(this, QStringLiteral("EditSelectAllMenu"), [this] { return _EditSelectAllMenu_Action(); });
    bar.AddMenuHandler(this, QStringLiteral("FileClose"), [this] { return _FileClose_Action(); });
    bar.SetMenuBarSelectedHandler(this, [this] { Event_MenuBarSelected(); });
    // The window has no menu bar of its own here; the items' shortcuts work while it is in front.
    bar.installShortcuts(this);
}

void Dlg_Lists::Event_Opening() {
    m_ToolbarLists->EditButton->setEnabled(false);
    m_ToolbarLists->DeleteButton->setEnabled(false);
    m_ToolbarLists->DuplicateButton->setEnabled(false);
    Interface_RestoreState();
    ParentWindow = checkedPtr(App())->ParentWindow;
    LoadList();
}

void Dlg_Lists::Event_Deactivated() {
    SaveList();
}

void Dlg_Lists::Event_Closing() {
    Interface_SaveState();
    SaveList();
}

void Dlg_Lists::Event_MenuBarSelected() {
    if (QAction* close = Menu::instance().item(QStringLiteral("FileClose"))) close->setEnabled(true);
    if (QAction* selectAll = Menu::instance().item(QStringLiteral("EditSelectAllMenu")))
        qvToolbox::Interface_Control_SelectAll_Enable(focusWidget(), selectAll);
}

bool Dlg_Lists::_EditSelectAllMenu_Action() {
    qvToolbox::Interface_Control_SelectAll(focusWidget());
    return true;
}

bool Dlg_Lists::_FileClose_Action() {
    close();
    return false;
}

void Dlg_Lists::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    const bool active = isActiveWindow();
    // Once closing has begun, the closing event saves; hiding the window must not save a third time.
    if (m_active && !active && !m_closing) Event_Deactivated();
    m_active = active;
}

void Dlg_Lists::closeEvent(QCloseEvent* event) {
    if (!m_closing) {
        m_closing = true;
        Event_Closing();
    }
    event->accept();
}
