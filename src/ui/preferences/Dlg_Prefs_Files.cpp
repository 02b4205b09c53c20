// The Files and Skip panes: the file-type map editor (a working copy of the map, listed by category,
// with the Select menu) and the skip-rule editor.

#include "ui/preferences/Dlg_Prefs.h"

#include "app/Main.h"
#include "common/Failures.h"
#include "common/Texts.h"
#include "ui/preferences/PrefsRules.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

using namespace PrefsRules;

// ---- File-type map ----------------------------------------------------------------------------------------

void Dlg_Prefs::LB_Map_Opening() {
    m_LB_Map->headerItem()->setText(0, Multilingua::kDump());
    m_LB_Map->headerItem()->setText(1, Multilingua::kDescription());
}

// The application's map is copied into the member etx_map, and the tree is then built from that
// copy. Ticks and the Select menu change the copy alone; Push_Ok_Pressed writes it back to the
// application.
void Dlg_Prefs::LoadMap() {
    const Main* app = checkedPtr(App());
    // The old flag value is kept and put back, because fillCategory sets and restores the same
    // flag inside this method. Clearing it outright there would end the filling state while
    // categories are still being added.
    const bool wasFilling = m_fillingMap;
    m_fillingMap = true;
    m_LB_Map->clear();
    const int n = app->etx_map.rowBound();
    etx_map.redim(n, 9);
    // Both grids count from 1. The copy has nine columns whatever the source has, so the loop
    // stops at the smaller bound; a six-column source fills columns 1 to 6 only.
    for (int r = 1; r <= n && r <= app->etx_map.rowBound(); ++r)
        for (int c = 1; c <= 9 && c <= app->etx_map.colBound(); ++c)
            etx_map.at(r, c) = app->etx_map.at(r, c);
    // One category row per category, in the order the map first meets it, each filled and expanded.
    // Nothing here lets the event loop run: the window is still being built.
    for (int r = 1; r <= etx_map.rowBound(); ++r) {
        const QString major = majorType(etx_map.at(r, 2));
        const QString caption = categoryCaption(major);
        bool present = false;
        // Categories are told apart by caption, so two major types with the same caption share one
        // row, which keeps the major type met first.
        for (int i = 0; i < m_LB_Map->topLevelItemCount() && !present; ++i)
            present = m_LB_Map->topLevelItem(i)->text(0) == caption;
        if (present) continue;
        auto* category = new QTreeWidgetItem(m_LB_Map);
        category->setText(0, caption);
        // Column 15 carries the major type as data for fillCategory, which reads it back to pick
        // the rows. It must be set before the call below.
        category->setText(15, major);
        category->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        category->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        fillCategory(category);
        // Should expanding lead to LB_Map_RowExpanded, the category is filled again with the same
        // rows, since fillCategory removes the old children first.
        category->setExpanded(true);
    }
    m_fillingMap = wasFilling;
}

void Dlg_Prefs::LB_Map_RowExpanded(QTreeWidgetItem* row) {
    // Only top-level rows are categories. A type row has a parent and holds no major type in
    // column 15, so it must not be filled.
    if (!row || row->parent()) return;
    fillCategory(row);
}

void Dlg_Prefs::fillCategory(QTreeWidgetItem* category) {
    const bool wasFilling = m_fillingMap;
    m_fillingMap = true;
    // The rows are built afresh from the working copy, so expanding never adds a second set.
    qDeleteAll(category->takeChildren());
    const QString categoryMajor = category->text(15);
    // The index i is the map row itself, counted from 1, and addTypeRow stores it in the new item
    // as the link back to the working copy.
    for (int i = 1; i <= etx_map.rowBound(); ++i)
        if (belongsToCategory(majorType(etx_map.at(i, 2)), categoryMajor)) addTypeRow(category, i);
    m_fillingMap = wasFilling;
}

// Building the item with the category as its parent appends it there and gives the category
// ownership, so the returned pointer is valid only until the category is next filled.
QTreeWidgetItem* Dlg_Prefs::addTypeRow(QTreeWidgetItem* category, int mapRow) {
    auto* item = new QTreeWidgetItem(category);
    const QString ext = etx_map.at(mapRow, 3);
    item->setText(0, ext);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, numberOf(etx_map.at(mapRow, 7)) == 1 ? Qt::Checked : Qt::Unchecked);
    // The extension is joined to a placeholder name, so the icon is asked for by file name; an
    // extension of ".pdf" gives "tempfile.pdf". A null icon leaves the row without one.
    const QIcon icon = checkedPtr(App())->Map_SetIcon(QString(), QStringLiteral("tempfile") + ext, 0, 0, 16);
    if (!icon.isNull()) item->setIcon(0, icon);
    item->setText(1, etx_map.at(mapRow, 1));
    // LB_Map_CellAction and refreshTicks find the map row through this number. Rows of etx_map
    // must therefore not be moved, added or removed without rebuilding the tree.
    item->setText(2, QString::number(mapRow));
    return item;
}

// Carries a tick from the tree to column 7 of the working copy. Category rows and changes in other
// columns are ignored.
void Dlg_Prefs::LB_Map_CellAction(QTreeWidgetItem* row, int column) {
    if (!row || column != 0 || !row->parent()) return;
    const qint64 r = numberOf(row->text(2));
    // The number comes from text as a 64-bit value, so it is checked against the 1-based grid
    // before it is narrowed to int and used as an index.
    if (r < 1 || r > etx_map.rowBound()) return;
    etx_map.at(int(r), 7) = row->checkState(0) == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
}

bool Dlg_Prefs::BevelButton1_MouseDown(int x, int y) {
    Q_UNUSED(x)
    Q_UNUSED(y)
    Interface_CM_Selector();
    return false;
}

void Dlg_Prefs::Interface_CM_Selector() {
    // No parent: the window may go away while the menu is up.
    QMenu menu;
    const auto add = [&menu](const QString& caption, int tag) {
        // The choice travels as the action's data, so the code after the menu depends on neither
        // the caption's language nor the item's position.
        QAction* a = menu.addAction(caption);
        a->setData(tag);
    };
    add(GenericStrings::kAll(), SelectAll);
    add(Multilingua::kNone(), SelectNone);
    menu.addSeparator();
    add(GenericStrings::kPictures() + QStringLiteral(" (GIF,JPG,...)"), SelectPictures);
    add(Multilingua::kMovies() + QStringLiteral(" (MOV, MPG,...)"), SelectMovies);
    add(Multilingua::kSounds() + QStringLiteral(" (MP3, MID, WAV...)"), SelectSounds);
    menu.addSeparator();
    add(QStringLiteral("HTML (HTML,HTM,TXT...)"), SelectHtml);
    add(GenericStrings::kDocuments() + QStringLiteral(" (PDF,DOC,SIT,ZIP...)"), SelectDocuments);

    // The guarded pointer turns null if the window is destroyed while the menu is up; after that
    // no member may be touched. A missing popUpMenu service counts as a menu closed without a
    // choice.
    QPointer<Dlg_Prefs> self(this);
    QAction* chosen = m_services.popUpMenu ? m_services.popUpMenu(menu, QCursor::pos()) : nullptr;
    if (!self || !chosen || !chosen->data().isValid()) return;
    const int tag = chosen->data().toInt();
    // The key is read once, as the choice is made: every row follows the same choice.
    const bool commandKey = m_services.commandKeyDown && m_services.commandKeyDown();
    // The choice is applied to the working copy, including rows of collapsed categories, and the
    // tree still shows the old ticks until refreshTicks runs.
    for (int r = 1; r <= etx_map.rowBound(); ++r)
        etx_map.at(r, 7) = flagAfterChoice(tag, majorType(etx_map.at(r, 2)), etx_map.at(r, 7), commandKey);
    refreshTicks();
}

// Only check states are rewritten, so the rows, their expansion and the selection survive, unlike
// in LoadMap, which builds the tree anew.
void Dlg_Prefs::refreshTicks() {
    const bool wasFilling = m_fillingMap;
    m_fillingMap = true;
    for (int i = 0; i < m_LB_Map->topLevelItemCount(); ++i) {
        QTreeWidgetItem* category = m_LB_Map->topLevelItem(i);
        for (int j = 0; j < category->childCount(); ++j) {
            QTreeWidgetItem* row = category->child(j);
            const qint64 r = numberOf(row->text(2));
            // A row number outside the map shows as unticked instead of indexing past the grid:
            // with 40 map rows, a stored 41 gives off.
            const bool on = r >= 1 && r <= etx_map.rowBound() && etx_map.at(int(r), 7) == QLatin1String("1");
            row->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        }
    }
    m_fillingMap = wasFilling;
}

void Dlg_Prefs::StaticText13_Opening() {
    QFont f = m_StaticText13->font();
    f.setPointSize(10);
    m_StaticText13->setFont(f);
}

// ---- Skip rules ----------------------------------------------------------------------------------------------

void Dlg_Prefs::LB_SkipList_Opening() {
    m_LB_SkipList->headerItem()->setText(0, Multilingua::kCondition());
    m_LB_SkipList->headerItem()->setText(1, QStringLiteral("URL"));
}

QTreeWidgetItem* Dlg_Prefs::selectedSkipRow() const {
    const QList<QTreeWidgetItem*> rows = m_LB_SkipList->selectedItems();
    return rows.isEmpty() ? nullptr : rows.first();
}

// Column 0 shows the condition and carries the tick for an enabled rule, column 1 holds the
// address, and column 15 the condition's code. Push_Ok_Pressed stores the code, address and tick;
// the condition text is for display only.
QTreeWidgetItem* Dlg_Prefs::appendSkipRow(const QString& conditionTextOrEmpty, const QString& address, bool enabled,
                                          const QString& code) {
    // The row is filled before it joins the list, so the list receives it complete and reports no
    // separate change for each cell. The list owns it from addTopLevelItem on.
    auto* row = new QTreeWidgetItem;
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    row->setText(0, conditionTextOrEmpty);
    QFont bold = m_LB_SkipList->font();
    bold.setBold(true);
    row->setFont(0, bold);
    row->setText(1, address);
    row->setCheckState(0, enabled ? Qt::Checked : Qt::Unchecked);
    row->setText(15, code);
    m_LB_SkipList->addTopLevelItem(row);
    return row;
}

void Dlg_Prefs::LB_SkipList_SelectionChanged() {
    QTreeWidgetItem* row = selectedSkipRow();
    if (!row) {
        m_Push_SkipRemove->setEnabled(false);
        m_Push_SkipEdit->setEnabled(false);
        // With nothing selected the editor returns to the first condition. Row -1 is kept for a
        // selected rule whose code has no text.
        m_Popup_SkipCondition->setCurrentIndex(0);
        m_ED_SkipURL->clear();
        return;
    }
    m_Push_SkipRemove->setEnabled(true);
    m_Push_SkipEdit->setEnabled(true);
    // A code that names no condition (only a hand-edited file holds one) shows no condition; the row
    // keeps its code until the user replaces the rule.
    const QString code = row->text(15);
    // The code doubles as the pop-up's row: "2" selects row 2 if conditionText knows it, and
    // otherwise the pop-up shows nothing.
    m_Popup_SkipCondition->setCurrentIndex(conditionText(code) ? int(numberOf(code)) : -1);
    m_ED_SkipURL->setText(row->text(1));
    m_ED_SkipURL->setFocus(Qt::OtherFocusReason);
    m_ED_SkipURL->selectAll();
}

void Dlg_Prefs::ED_SkipURL_TextChanged() {
    const QString text = m_ED_SkipURL->text();
    const QString clean = withoutControlBreaks(text);
    // Replacing the text only when it differs ends the recursion. The nested run has already set
    // the buttons, so this one returns at once.
    if (clean != text) {
        m_ED_SkipURL->setText(clean); // runs this handler again with the clean text
        return;
    }
    // Text made up only of spaces counts as empty. Add needs just an address, while Edit also
    // needs a selected rule.
    if (!text.trimmed().isEmpty()) {
        m_Push_SkipAdd->setEnabled(true);
        if (selectedSkipRow()) m_Push_SkipEdit->setEnabled(true);
    } else {
        m_Push_SkipAdd->setEnabled(false);
        m_Push_SkipEdit->setEnabled(false);
    }
}

namespace {
// The condition the editor holds: the pop-up's row, or, when it shows none, the code of the rule
// being edited.
QString editorCode(const QComboBox* popup, const QTreeWidgetItem* editing) {
    const int row = popup->currentIndex();
    // With no row shown and a rule of code "42" being edited, the result is "42", so changing only
    // the address keeps the code. With no rule selected either, the result is "0".
    if (row >= 0) return QString::number(row);
    return editing ? editing->text(15) : QStringLiteral("0");
}
} // namespace

void Dlg_Prefs::Push_SkipAdd_Pressed() {
    // The code is taken before the new row becomes current, because a change of selection reloads
    // the pop-up that it is read from.
    const QString code = editorCode(m_Popup_SkipCondition, selectedSkipRow());
    QTreeWidgetItem* row = appendSkipRow(conditionText(code).value_or(QString()),
                                         withoutControlBreaks(m_ED_SkipURL->text()).trimmed(), true, code);
    m_LB_SkipList->setCurrentItem(row);
    m_Popup_SkipCondition->setCurrentIndex(0);
    // Emptying the address runs ED_SkipURL_TextChanged, which turns Add and Edit off until
    // something is typed again.
    m_ED_SkipURL->clear();
}

// The selected row is rewritten in place, so the rule keeps its position and its tick.
void Dlg_Prefs::Push_SkipEdit_Pressed() {
    QTreeWidgetItem* row = selectedSkipRow();
    if (!row) return;
    const QString code = editorCode(m_Popup_SkipCondition, row);
    row->setText(0, conditionText(code).value_or(QString()));
    row->setText(1, withoutControlBreaks(m_ED_SkipURL->text()).trimmed());
    QFont bold = m_LB_SkipList->font();
    bold.setBold(true);
    row->setFont(0, bold);
    row->setText(15, code);
    m_Popup_SkipCondition->setCurrentIndex(0);
    m_ED_SkipURL->clear();
}

void Dlg_Prefs::Push_SkipRemove_Pressed() {
    QTreeWidgetItem* row = selectedSkipRow();
    if (!row) return;
    // Deleting the item also takes it out of the list. The selection and current row are then
    // cleared, so a neighbour does not become the edited rule by itself.
    delete row;
    m_LB_SkipList->clearSelection();
    m_LB_SkipList->setCurrentItem(nullptr);
    // Called directly so that the editor and buttons are reset whether or not clearing the
    // selection reported a change.
    LB_SkipList_SelectionChanged();
}
