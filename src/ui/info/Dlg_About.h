#pragma once
// The About window: the application's icon, name, version and copyright. At most one exists; the
// shared-instance accessor returns the open one or builds a new one. File > Close closes it.

#include <QWidget>

class QLabel;

class Dlg_About : public QWidget {
public:
    // The open About window, or a new one.
    static Dlg_About* instance();
    // The open About window, or nullptr.
    static Dlg_About* existing();

    // Shows the window modeless, in front of the others.
    void showInFront();

    QLabel* StaticText7() const { return m_name; }
    QLabel* ST_Version() const { return m_version; }
    QLabel* StaticText1() const { return m_copyright; }

    bool _FileClose_Action();

private:
    Dlg_About();
    void AddMenuHandlers();

    QLabel* m_icon = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_copyright = nullptr;
};
