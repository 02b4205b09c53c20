#pragma once
// The site login window: one shared instance, shown modally by a main window. It fills its two fields
// from the application's site user name and password when it opens; OK writes both back exactly as
// typed, Cancel writes nothing. The two values live in memory only: no file ever holds them.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class Dlg_AuthSettings : public QDialog {
    Q_OBJECT
public:
    // The shared window, built (and opened from the application's values) when there is none.
    static Dlg_AuthSettings* instance();
    // The shared window, or nullptr when none is open.
    static Dlg_AuthSettings* existing();

    static constexpr int DesignWidth = 373;
    static constexpr int DesignHeight = 131;

    // ---- Controls -------------------------------------------------------------------------------------
    QPushButton* Push_OK() const { return m_Push_OK; }
    QPushButton* Push_Cancel() const { return m_Push_Cancel; }
    QLineEdit* ED_UserID() const { return m_ED_UserID; }
    QLineEdit* ED_Password() const { return m_ED_Password; }
    QLabel* ST_Name() const { return m_ST_Name; }
    QLabel* ST_Password() const { return m_ST_Password; }

    // ---- Events -----------------------------------------------------------------------------------------
    void Push_OK_Pressed();
    void Push_Cancel_Pressed();
    void ED_UserID_TextChanged();
    void ED_Password_TextChanged();
    void AddMenuHandlers();
    // Loads the fields from the application and fits the layout to the labels' texts.
    void Event_Opening();
    void Event_MenuBarSelected();
    bool _EditSelectAllMenu_Action();
    // Whether the window handles the window event of that name ("Opening", "MenuBarSelected").
    static bool IsEventImplemented(const QString& eventName);

private:
    Dlg_AuthSettings();
    void _Layout();
    void CreateControls();
    void _CreateControls0();

    QPushButton* m_Push_OK = nullptr;
    QPushButton* m_Push_Cancel = nullptr;
    QLineEdit* m_ED_UserID = nullptr;
    QLineEdit* m_ED_Password = nullptr;
    QLabel* m_ST_Name = nullptr;
    QLabel* m_ST_Password = nullptr;
};
