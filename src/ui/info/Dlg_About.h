#pragma once
// The About window: the application's icon, name, version line, the maker's logo and the copyright
// line, with a small tools button in the top right corner whose menu shows the licence agreement or
// restores the factory settings. At most one exists; the shared-instance accessor returns the open one
// or builds a new one. File > Close closes it.

#include <QWidget>

#include <functional>

class PaintCanvas;
class QAction;
class QLabel;
class QMenu;

class Dlg_About : public QWidget {
public:
    // The open About window, or a new one.
    static Dlg_About* instance();
    // The open About window, or nullptr.
    static Dlg_About* existing();

    // Shows the window modeless, in front of the others.
    void showInFront();

    PaintCanvas* CV_Tools() const { return m_tools; }
    PaintCanvas* Canvas1() const { return m_icon; }
    QLabel* StaticText7() const { return m_name; }
    QLabel* ST_Version() const { return m_version; }
    PaintCanvas* Canvas4() const { return m_logo; }
    QLabel* StaticText1() const { return m_copyright; }

    // The tools menu: built at every press, popped up at the mouse, the chosen command carried out.
    bool CV_Tools_MouseDown(int x, int y);
    bool _FileClose_Action();

    // How the tools menu is popped up (tests choose an item or dismiss the menu); answers the chosen
    // action or nullptr. An empty function restores the real pop-up.
    using MenuPopper = std::function<QAction*(QMenu& menu)>;
    static void setMenuPopper(MenuPopper popper);

    // Whether the system appearance is dark (the window colour is dark).
    static bool isDarkAppearance(const QPalette& palette);

private:
    Dlg_About();
    void AddMenuHandlers();
    void ST_Version_Opening();
    void StaticText1_Opening();

    PaintCanvas* m_tools = nullptr;
    PaintCanvas* m_icon = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_version = nullptr;
    PaintCanvas* m_logo = nullptr;
    QLabel* m_copyright = nullptr;
};
