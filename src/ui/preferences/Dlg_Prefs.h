#pragma once
// The preferences window: five panes (General, Files, Download, Skip, Network) on a page panel without
// tabs, switched by its own toolbar, with Factory Settings, Cancel and OK along the bottom. It edits
// the crawl settings of the application object; nothing reaches the application object before OK,
// except the file-type map, which Factory Settings rebuilds at once. Every way the window ends other
// than OK puts that map back as it was when the window opened.
//
// One shared instance: instance() returns the open window or builds a new one. Every control is a
// named child, reached through the accessor of its name; positions are the design's, in the 466 by 426
// content area under the toolbar, pane controls included. Desktop services the window asks for (the
// Select menu, the Command key, the folder chooser) can be replaced for tests.

#include "common/TextGrid.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class Toolbar_Prefs;

// Every control in creation order: kind and name.
#define HV_PREFS_CONTROLS(X)                                                                                 \
    X(QStackedWidget, TabPanel1)                                                                             \
    X(QTreeWidget, LB_Map)                                                                                   \
    X(QSlider, Slider_Depth)                                                                                 \
    X(QCheckBox, CK_DephLevel)                                                                               \
    X(QLabel, ST_DephValue)                                                                                  \
    X(QRadioButton, Radio_NoExternal)                                                                        \
    X(QRadioButton, Radio_ExternalNoProcess)                                                                 \
    X(QRadioButton, Radio_ExternalProcess)                                                                   \
    X(QCheckBox, CK_Relink)                                                                                  \
    X(QSlider, Slider_Bandwidth)                                                                             \
    X(QLabel, StaticText4)                                                                                   \
    X(QLabel, StaticText5)                                                                                   \
    X(QLabel, StaticText6)                                                                                   \
    X(QLabel, StaticText8)                                                                                   \
    X(QLabel, StaticText9)                                                                                   \
    X(QFrame, Separator1)                                                                                    \
    X(QFrame, Separator2)                                                                                    \
    X(QFrame, Separator3)                                                                                    \
    X(QFrame, Separator4)                                                                                    \
    X(QFrame, Separator5)                                                                                    \
    X(QPushButton, PB_DownloadFolder)                                                                        \
    X(QLineEdit, ED_DownloadFolderPath)                                                                      \
    X(QCheckBox, CK_DeeperOnly)                                                                              \
    X(QLabel, StaticText11)                                                                                  \
    X(QComboBox, Popup_Connections)                                                                          \
    X(QToolButton, BevelButton1)                                                                             \
    X(QLabel, StaticText13)                                                                                  \
    X(QLabel, StaticText14)                                                                                  \
    X(QLabel, StaticText15)                                                                                  \
    X(QComboBox, PopupTimeOut)                                                                               \
    X(QCheckBox, CK_UseProxy)                                                                                \
    X(QLineEdit, ED_ProxyUrl)                                                                                \
    X(QLabel, ST_ProxyPort)                                                                                  \
    X(QLineEdit, ED_ProxyPort)                                                                               \
    X(QCheckBox, CK_Size1)                                                                                   \
    X(QComboBox, Popup_Size1)                                                                                \
    X(QLineEdit, ED_Size1)                                                                                   \
    X(QComboBox, Popup_SizeUnit1)                                                                            \
    X(QCheckBox, CK_Size2)                                                                                   \
    X(QComboBox, Popup_Size2)                                                                                \
    X(QLineEdit, ED_Size2)                                                                                   \
    X(QComboBox, Popup_SizeUnit2)                                                                            \
    X(QComboBox, Popup_FileHandling)                                                                         \
    X(QLabel, StaticText18)                                                                                  \
    X(QCheckBox, CK_RebuildHierarchy)                                                                        \
    X(QCheckBox, CK_LogAllContents)                                                                          \
    X(QCheckBox, CK_LogURLs)                                                                                 \
    X(QCheckBox, CK_LogCookies)                                                                              \
    X(QCheckBox, CK_LogTransactions)                                                                         \
    X(QCheckBox, CK_LogEmails)                                                                               \
    X(QLabel, ST_ProxyUserID)                                                                                \
    X(QLineEdit, ED_ProxyUserID)                                                                             \
    X(QLabel, ST_ProxyPassword)                                                                              \
    X(QLineEdit, ED_ProxyPassword)                                                                           \
    X(QTreeWidget, LB_SkipList)                                                                              \
    X(QLineEdit, ED_SkipURL)                                                                                 \
    X(QLabel, StaticText17)                                                                                  \
    X(QComboBox, Popup_SkipCondition)                                                                        \
    X(QPushButton, Push_SkipAdd)                                                                             \
    X(QPushButton, Push_SkipEdit)                                                                            \
    X(QPushButton, Push_SkipRemove)                                                                          \
    X(QCheckBox, CK_LogDebugInfo)                                                                            \
    X(QLabel, StaticText20)                                                                                  \
    X(QFrame, Separator6)                                                                                    \
    X(QLabel, StaticText21)                                                                                  \
    X(QFrame, Separator7)                                                                                    \
    X(QFrame, Separator8)                                                                                    \
    X(QLabel, StaticText23)                                                                                  \
    X(QFrame, Separator9)                                                                                    \
    X(QLabel, StaticText24)                                                                                  \
    X(QFrame, Separator10)                                                                                   \
    X(QLabel, StaticText25)                                                                                  \
    X(QFrame, Separator11)                                                                                   \
    X(QLabel, StaticText26)                                                                                  \
    X(QFrame, Separator12)                                                                                   \
    X(QLabel, StaticText27)                                                                                  \
    X(QFrame, Separator13)                                                                                   \
    X(QLabel, StaticText28)                                                                                  \
    X(QFrame, Separator14)                                                                                   \
    X(QLabel, StaticText29)                                                                                  \
    X(QFrame, Separator15)                                                                                   \
    X(QLabel, StaticText30)                                                                                  \
    X(QFrame, Separator16)                                                                                   \
    X(QLabel, StaticText22)                                                                                  \
    X(QLabel, StaticText31)                                                                                  \
    X(QFrame, Separator17)                                                                                   \
    X(QCheckBox, CK_CheckUpdatesAtLaunch)                                                                    \
    X(QComboBox, ED_UserAgent)                                                                               \
    X(QPushButton, Push_Cancel)                                                                              \
    X(QPushButton, Push_Ok)                                                                                  \
    X(QPushButton, Push_FactorSettings)                                                                      \
    X(Toolbar_Prefs, Toolbar_Prefs1)                                                                         \
    X(QFrame, ToolbarSeparator)

class Dlg_Prefs : public QDialog {
    Q_OBJECT
public:
    // ---- The shared instance ---------------------------------------------------------------------------
    // The open preferences window, built now when there is none. The new window is the shared instance
    // before any of it is built, so a second request while it is being built finds the same window.
    static Dlg_Prefs* instance();
    // The open preferences window, or nullptr.
    static Dlg_Prefs* existing();
    // Loads the application object's settings again into the open preferences window, if there is one
    // (after the settings were reset elsewhere); the map as it is now becomes the one Cancel restores.
    static void ReloadOpenWindow();
    // A window deleted without having ended restores the map as Cancel does.
    ~Dlg_Prefs() override;

    // ---- Desktop services, replaceable for tests ------------------------------------------------------
    struct Services {
        // Shows the menu at the point and answers the chosen item, or nullptr when dismissed.
        std::function<QAction*(QMenu& menu, const QPoint& at)> popUpMenu;
        // Whether the Command key (Ctrl here) is held down now.
        std::function<bool()> commandKeyDown;
        // Asks for a folder; the empty text when the user cancels.
        std::function<QString(QWidget* parent)> chooseFolder;
    };
    static Services SystemServices();
    // The services every new window takes; an empty member falls back to the system's.
    static void setServices(const Services& services);

    // ---- Design --------------------------------------------------------------------------------------
    static constexpr int ContentWidth = 466;
    static constexpr int ContentHeight = 426;

    // ---- Properties ------------------------------------------------------------------------------------
    TextGrid etx_map{0, 0}; // working copy of the file-type map
    TextGrid Back_up{0, 0}; // the map as it stood when the window opened
    bool isOpening = true;

    // ---- Control accessors ------------------------------------------------------------------------------
#define HV_PREFS_ACCESSOR(Type, Name)                                                                        \
    Type* Name() const { return m_##Name; }
    HV_PREFS_CONTROLS(HV_PREFS_ACCESSOR)
#undef HV_PREFS_ACCESSOR
    // The content area under the toolbar (466 by 426), in which the design places every control.
    QWidget* Content() const { return m_content; }
    // The page of pane 0..4.
    QWidget* Pane(int index) const;

    // ---- Methods and events --------------------------------------------------------------------------
    void Event_Opening();
    // Loads the settings into the controls (the map, the backup, the skip rules and every setting).
    void LoadSettings();
    void LoadMap();
    void Interface_CM_Selector();
    void Event_MenuBarSelected();
    bool _EditSelectAllMenu_Action();

    // ---- Handlers -----------------------------------------------------------------------------------------
    void LB_Map_Opening();
    void LB_Map_RowExpanded(QTreeWidgetItem* row);
    void LB_Map_CellAction(QTreeWidgetItem* row, int column);
    void BevelButton1_Opening() {}
    void BevelButton1_Pressed() {}
    bool BevelButton1_MouseDown(int x, int y);
    void StaticText13_Opening();

    void LB_SkipList_Opening();
    void LB_SkipList_SelectionChanged();
    void ED_SkipURL_TextChanged();
    void Push_SkipAdd_Pressed();
    void Push_SkipEdit_Pressed();
    void Push_SkipRemove_Pressed();

    void CK_DephLevel_Opening();
    void CK_DephLevel_ValueChanged();
    void ST_DephValue_Opening();
    void Slider_Depth_ValueChanged();
    void Slider_Bandwidth_ValueChanged();
    void PB_DownloadFolder_Pressed();
    void StaticText11_Opening();
    void CK_UseProxy_Opening();
    void CK_UseProxy_ValueChanged();
    void ED_ProxyUrl_TextChanged();
    void CK_Size1_Opening();
    void CK_Size2_Opening();
    void CK_Size1_ValueChanged();
    void CK_Size2_ValueChanged();
    void StaticText18_Opening();
    void CK_RebuildHierarchy_ValueChanged() {}
    void ED_UserAgent_Opening();
    void ED_UserAgent_SelectionChanged();
    bool ED_UserAgent_MouseDown();
    void Toolbar_Prefs1_Pressed(QAction* item);
    void Toolbar_Prefs1_Opening() {}

    void Push_Ok_Pressed();
    void Push_Cancel_Pressed();
    void Push_FactorSettings_Pressed();
    void Push_FactorSettings_Opening();

public Q_SLOTS:
    // Escape: the Cancel button's path.
    void reject() override;

protected:
    // Any other end of the window (the window manager's close, Quit) restores the map as Cancel does.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Dlg_Prefs();
    void build();
    void _Layout();
    void CreateControls();
    void _CreateControls0();
    void _CreateControls1();
    void _CreateControls2();
    void _CreateControls3();
    void bindEvents();
    void raiseOpeningEvents();
    void AddMenuHandlers();
    void setFocusOrder();
    void fitCaptions();

    // Construction helpers: each control is a child of its pane's page (pane -1: the content area)
    // placed at its design rectangle in content coordinates.
    QWidget* parentFor(int pane) const;
    void place(QWidget* w, int pane, const QRect& design, int tabIndex);
    QLabel* addLabel(const char* name, int pane, const QRect& design, int tabIndex, const QString& text,
                     bool bold, Qt::Alignment align);
    QCheckBox* addCheck(const char* name, int pane, const QRect& design, int tabIndex, const QString& caption,
                        bool checked, bool enabled);
    QRadioButton* addRadio(const char* name, int pane, const QRect& design, int tabIndex, const QString& caption,
                           bool checked);
    QFrame* addSeparator(const char* name, int pane, const QRect& design, int tabIndex, bool vertical);
    QComboBox* addPopup(const char* name, int pane, const QRect& design, int tabIndex, const QStringList& rows,
                        bool enabled);
    QLineEdit* addField(const char* name, int pane, const QRect& design, int tabIndex, bool enabled);
    QPushButton* addButton(const char* name, int pane, const QRect& design, int tabIndex, const QString& caption,
                           bool enabled);

    // Files pane.
    void fillCategory(QTreeWidgetItem* category);
    QTreeWidgetItem* addTypeRow(QTreeWidgetItem* category, int mapRow);
    void refreshTicks();
    // Skip pane.
    QTreeWidgetItem* selectedSkipRow() const;
    QTreeWidgetItem* appendSkipRow(const QString& conditionTextOrEmpty, const QString& address, bool enabled,
                                   const QString& code);
    // OK, Cancel and the other ends.
    void restoreMap();
    void finish();
    // Puts back the controls whose loading leaves unknown values as the controls stand (before a reload).
    void resetForReload();
    // Geometry helper of the opening handlers: sets the measured control's width from its caption and
    // answers it (the caption never clips: at least the control's own need).
    int fitWidth(QWidget* control, const QString& text, int margin);

    Services m_services;
    QWidget* m_content = nullptr;
    QList<QWidget*> m_pages;
    struct TabEntry {
        QWidget* widget;
        int pane;
        int tabIndex;
    };
    QList<TabEntry> m_tabOrder;
    // Set while the map list is being filled, so that programmatic ticks are not taken as the user's.
    bool m_fillingMap = false;
    // True once the window has ended (OK, Cancel or any other close): nothing is restored twice.
    bool m_finished = false;
    // True once the opening has backed the map up: only then is there a map to restore.
    bool m_backupTaken = false;
    // A stored depth outside the slider's range, kept while the user leaves the depth alone.
    std::optional<qint64> m_depthBeyondRange;

#define HV_PREFS_MEMBER(Type, Name) Type* m_##Name = nullptr;
    HV_PREFS_CONTROLS(HV_PREFS_MEMBER)
#undef HV_PREFS_MEMBER
};
