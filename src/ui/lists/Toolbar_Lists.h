#pragma once
// The lists window's toolbar: New, Edit, Delete, a separator and Duplicate, each an action named like
// the property that holds it. The window acts on the name of the pressed item.

#include "ui/main_window/NamedToolbar.h"

class QAction;

class Toolbar_Lists : public NamedToolbar {
    Q_OBJECT
public:
    explicit Toolbar_Lists(QWidget* parent = nullptr);

    QAction* NewButton = nullptr;
    QAction* EditButton = nullptr;
    QAction* DeleteButton = nullptr;
    QAction* Separator1 = nullptr;
    QAction* DuplicateButton = nullptr;

private:
    void Constructor();
};
