#pragma once
// The address lists window: one shared instance, an ordinary window beside the main windows. It shows
// every entry of the application's address lists (address, list name, enabled) in one list under a
// toolbar, and writes them back into the application and the settings file whenever it is deactivated
// and when it closes; after each save the main window that opened it rebuilds its address box. Its
// bounds, column widths and sort order are kept in the settings from one run to the next.
//
// The main window that opened it is held weakly: a main window closed meanwhile is skipped, and a
// window opened with none still saves.

#include <QMainWindow>
#include <QPointer>

#include <functional>

class AddressListBox;
class Dlg_Harvelon;
class QAction;
class QFrame;
class QMenu;
class QMimeData;
class Toolbar_Lists;

class Dlg_Lists : public QMainWindow {
    Q_OBJECT
public:
    // The shared window, created (and opened) on first use and after the previous one has closed.
    static Dlg_Lists* instance();
    // The shared window, or nullptr when none is open.
    static Dlg_Lists* existing();

    static constexpr int DesignWidth = 450;
    static constexpr int DesignHeight = 350;
    static constexpr int MaxSize = 32000;

    // ---- Properties -----------------------------------------------------------------------------------
    // The column of the list cell pressed last.
    int Status_Column = 0;
    // The main window whose address box is rebuilt after each save.
    QPointer<Dlg_Harvelon> ParentWindow;

    // ---- Controls -------------------------------------------------------------------------------------
    Toolbar_Lists* ToolbarLists() const { return m_ToolbarLists; }
    QFrame* ToolbarSeparator() const { return m_ToolbarSeparator; }
    AddressListBox* LB_Addresses() const { return m_LB_Addresses; }

    // ---- Toolbar --------------------------------------------------------------------------------------
    void ToolbarLists_Opening(Toolbar_Lists* toolbar);
    void ToolbarLists_Pressed(QAction* item);

    // ---- The list -------------------------------------------------------------------------------------
    void LB_Addresses_Opening();
    // A press on a cell, x and y from its top-left corner; true when the press was consumed.
    bool LB_Addresses_CellPressed(int row, int column, int x, int y);
    void LB_Addresses_DoublePressed();
    void LB_Addresses_SelectionChanged();
    void LB_Addresses_DropObject(const QMimeData* item);

    // ---- Window events and menus ----------------------------------------------------------------------
    void AddMenuHandlers();
    void Event_Opening();
    void Event_Deactivated();
    void Event_Closing();
    void Event_MenuBarSelected();
    bool _EditSelectAllMenu_Action();
    bool _FileClose_Action();

    // ---- Rows -----------------------------------------------------------------------------------------
    // Appends one row: check box and address in column 0, the list name in column 1.
    void AddURL(const QString& url, const QString& listName, bool enabled);
    // Replaces the rows with the application's address lists.
    void LoadList();
    // Writes the rows into the application's address lists and the settings file, then has the opening
    // main window rebuild its address box. A save that is already running is not started again.
    void SaveList();
    // Asks, then removes the selected rows.
    void DeleteSelection();
    // Appends a copy of each selected row, from the last selected one up.
    void Duplicate();

    // ---- Saved state ----------------------------------------------------------------------------------
    void Interface_RestoreState();
    void Interface_SaveState();
    // The window's size as the design and the saved bounds measure it: the area under the toolbar.
    QSize ContentSize() const;
    // The sort column and its direction: -1 descending, 0 none, 1 ascending.
    int SortColumn() const { return m_sortColumn; }
    int SortDirection() const { return m_sortDirection; }
    // Sorts by column in direction (0 only shows no direction), as a click on the heading does.
    void SetSort(int column, int direction);

    // ---- Outside services, replaceable in tests -------------------------------------------------------
    // Pops the list-name menu up at a global position and answers the chosen item (nullptr: dismissed).
    std::function<QAction*(QMenu& menu, const QPoint& globalPos)> popUpMenu;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Dlg_Lists();
    void _Layout();
    void CreateControls();
    void _CreateControls0();
    void headingClicked(int column);

    Toolbar_Lists* m_ToolbarLists = nullptr;
    QFrame* m_ToolbarSeparator = nullptr;
    AddressListBox* m_LB_Addresses = nullptr;
    // The toolbar's height above the design area, measured once the controls stand.
    int m_toolbarHeight = 0;
    int m_sortColumn = 0;
    int m_sortDirection = 0;
    bool m_active = false;
    bool m_saving = false;
    bool m_closing = false;
};
