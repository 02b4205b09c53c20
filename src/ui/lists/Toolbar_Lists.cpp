/*
 * Fills the toolbar with its named actions and reports a press through one signal, Pressed,
 * whichever button was hit.
 */
#include "ui/lists/Toolbar_Lists.h"

#include "core/desktop/Pictures.h"
#include "common/Texts.h"

#include <QAction>
#include <QWidget>

Toolbar_Lists::Toolbar_Lists(QWidget* parent) : NamedToolbar(parent) {
    setObjectName(QStringLiteral("ToolbarLists"));
    // The window's own context menu would offer to hide the toolbar; it has no way back.
    setContextMenuPolicy(Qt::PreventContextMenu);
    Constructor();
    connect(this, &QToolBar::actionTriggered, this, [this](QAction* a) {
        // The separator is a QAction like the buttons, so it is filtered out by pointer.
        // Separator1 is read at each press, by which time Constructor() has set it.
        if (a != Separator1) Q_EMIT Pressed(a);
    });
}

void Toolbar_Lists::Constructor() {
    NewButton = addButton("NewButton", kStandardButtons::kNewBtn(), Btn_Add_Blue());
    EditButton = addButton("EditButton", kStandardButtons::kEditBtn(), Btn_Composing_Orange());
    DeleteButton = addButton("DeleteButton", kStandardButtons::kDeleteBtn(), Btn_Delete_Red());
    Separator1 = addSeparator();
    Separator1->setObjectName(QStringLiteral("Separator1"));
    DuplicateButton = addButton("DuplicateButton", kStandardButtons::kDuplicateBtn(), Btn_Duplicate_lightblue());
}

