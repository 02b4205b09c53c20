#pragma once
// The preferences window's pane selector: five toggle items, one per pane, named like the properties
// that hold them. Only General starts pressed; the window finds the pane by the pressed item's name,
// never by its caption.

#include "ui/main_window/NamedToolbar.h"

class QAction;
class QActionGroup;

class Toolbar_Prefs : public NamedToolbar {
    Q_OBJECT
public:
    explicit Toolbar_Prefs(QWidget* parent = nullptr);

    QAction* GeneralButton = nullptr;
    QAction* FilesButton = nullptr;
    QAction* DownloadButton = nullptr;
    QAction* SkipButton = nullptr;
    QAction* NetworkButton = nullptr;

private:
    void Constructor();
    QAction* addButton(const char* name, const QString& caption, const QIcon& icon, bool pressed);
    QActionGroup* m_group = nullptr;
};
