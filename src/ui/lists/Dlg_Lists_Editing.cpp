// The lists window's list: its opening, cell presses and the list-name menu, double presses, the
// selection and drops.

#include "ui/lists/Dlg_Lists.h"

#include "app/Main.h"
#include "common/Texts.h"
#include "ui/lists/AddressListBox.h"
#include "ui/lists/ListDrops.h"
#include "ui/lists/Toolbar_Lists.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QSet>

void Dlg_Lists::LB_Addresses_Opening() {
    m_LB_Addresses->setHeaderLabels({QStringLiteral("URL"), Multilingua::kListName()});
    // Column 0 carries each row's check box (set per row by AddURL); files and text may be dropped.
    m_LB_Addresses->setAcceptDrops(true);
}

bool Dlg_Lists::LB_Addresses_CellPressed(int row, int column, int x, int y) {
    Status_Column = column;
    if (column != 1 || x >= AddressListBox::kMarkerPressWidth || y > AddressListBox::kRowHeight) return false;
    QTreeWidgetItem* pressed = m_LB_Addresses->row(row);
    if (!pressed) return false;

    // One item per list name, in row order, each name once whatever its case.
    QMenu menu(this);
    QSet<QString> seen;
    for (int i = 0; i < m_LB_Addresses->rowCount(); ++i) {
        const QString name = m_LB_Addresses->row(i)->text(1);
        const QString key = name.toCaseFolded();
        if (seen.contains(key)) continue;
        seen.insert(key);
        QString caption = name;
        QAction* a = menu.addAction(caption.replace(u'&', QLatin1String("&&")));
        a->setData(name);
        a->setCheckable(true);
    }
    menu.addSeparator();
    QAction* edit = menu.addAction(kStandardButtons::kEditAsBtn());
    edit->setCheckable(true);

    const QString current = pressed->text(1);
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) continue;
        if (a->data().toString().compare(current, Qt::CaseInsensitive) == 0) {
            a->setChecked(true);
            break;
        }
    }

    QAction* chosen = popUpMenu ? popUpMenu(menu, QCursor::pos()) : nullptr;
    if (!chosen) return true;
    // The menu's own command is known by the item itself, not its caption, so a list that happens to
    // be called "Edit..." can still be chosen.
    if (chosen == edit) {
        m_LB_Addresses->editCell(row, 1);
        return false;
    }
    pressed->setText(1, chosen->data().toString());
    return false;
}

void Dlg_Lists::LB_Addresses_DoublePressed() {
    const QList<int> selected = m_LB_Addresses->selectedRows();
    // A double press below the last row selects nothing, and there is nothing to edit.
    if (selected.isEmpty()) return;
    m_LB_Addresses->editCell(selected.first(), Status_Column);
}

void Dlg_Lists::LB_Addresses_SelectionChanged() {
    const bool any = !m_LB_Addresses->selectedRows().isEmpty();
    m_ToolbarLists->EditButton->setEnabled(any);
    m_ToolbarLists->DeleteButton->setEnabled(any);
    m_ToolbarLists->DuplicateButton->setEnabled(any);
}

void Dlg_Lists::LB_Addresses_DropObject(const QMimeData* item) {
    const ListDrops::Result dropped = ListDrops::read(item);
    for (const QString& line : dropped.lines)
        AddURL(line, GenericStrings::kDefault(), true);
    if (Main* app = App())
        for (const ListDrops::Refusal& r : dropped.refused)
            app->Log_Exception(QStringLiteral("[Dlg_Lists] LB_Addresses_DropObject (event)"),
                               QStringLiteral("I/O Exception: ") + r.path + QStringLiteral(": ") + r.reason);
}
