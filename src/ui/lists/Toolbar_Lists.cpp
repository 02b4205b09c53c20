#include "ui/lists/Toolbar_Lists.h"

#include "app/core/Pictures.h"
#include "common/Texts.h"

#include <QAction>
#include <QEvent>
#include <QWidget>

Toolbar_Lists::Toolbar_Lists(QWidget* parent) : QToolBar(parent) {
    setObjectName(QStringLiteral("ToolbarLists"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(32, 32));
    // The window's own context menu would offer to hide the toolbar; it has no way back.
    setContextMenuPolicy(Qt::PreventContextMenu);
    Constructor();
    connect(this, &QToolBar::actionTriggered, this, [this](QAction* a) {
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

QAction* Toolbar_Lists::item(const QString& name) const {
    for (QAction* a : actions())
        if (a->objectName() == name) return a;
    return nullptr;
}

bool Toolbar_Lists::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) return true;
    return QToolBar::eventFilter(watched, event);
}

QAction* Toolbar_Lists::addButton(const char* name, const QString& caption, const QIcon& icon) {
    auto* a = new QAction(icon, caption, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setEnabled(true);
    a->setToolTip(QString());
    addAction(a);
    // An empty tooltip would show the caption again; the items have none.
    if (QWidget* button = widgetForAction(a)) button->installEventFilter(this);
    return a;
}
