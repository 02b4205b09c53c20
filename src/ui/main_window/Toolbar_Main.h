#pragma once
// The main window's toolbar: eight command buttons and three spaces, each an action named like the
// property that holds it. The window acts on the name of the pressed item.

#include "ui/main_window/NamedToolbar.h"

class QAction;

class Toolbar_Main : public NamedToolbar {
    Q_OBJECT
public:
    explicit Toolbar_Main(QWidget* parent = nullptr);

    QAction* DumpButton = nullptr;
    QAction* PauseButton = nullptr;
    QAction* StopButton = nullptr;
    QAction* Separator1 = nullptr;
    QAction* ListsButton = nullptr;
    QAction* AuthenticationButton = nullptr;
    QAction* Separator2 = nullptr;
    QAction* DownloadsButton = nullptr;
    QAction* FlexibleSpace = nullptr;
    QAction* HelpButton = nullptr;
    QAction* PreferencesButton = nullptr;

private:
    QAction* addSpace(const char* name, bool flexible);
};
