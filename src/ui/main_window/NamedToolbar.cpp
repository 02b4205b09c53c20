/*
 * Builds a fixed toolbar whose actions are found again by object name, and filters the events of
 * its buttons to keep tooltips away.
 */
#include "ui/main_window/NamedToolbar.h"

#include <QAction>
#include <QEvent>
#include <QWidget>

NamedToolbar::NamedToolbar(QWidget* parent) : QToolBar(parent) {
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(32, 32));
}

// A linear search that returns the first match, so names must be unique within one bar.
QAction* NamedToolbar::item(const QString& name) const {
    for (QAction* a : actions())
        if (a->objectName() == name) return a;
    return nullptr;
}

bool NamedToolbar::eventFilter(QObject* watched, QEvent* event) {
    // Returning true consumes the event before the button can show anything.
    if (event->type() == QEvent::ToolTip) return true;
    return QToolBar::eventFilter(watched, event);
}

QAction* NamedToolbar::addButton(const char* name, const QString& caption, const QIcon& icon) {
    auto* a = new QAction(icon, caption, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setEnabled(true);
    a->setToolTip(QString());
    addAction(a);
    // An empty tooltip would show the caption again; the items have none.
    if (QWidget* button = widgetForAction(a)) button->installEventFilter(this);
    return a;
}
