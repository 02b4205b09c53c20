#pragma once
// The main window: one crawl document. The application shell creates it with no arguments; the
// construction lays the window out invisibly at its design size, runs the controls' opening events and
// Event_Opening, and returns a hidden window for the shell to title, place and show.
//
// The crawl itself lives in the window's CrawlController; the window shows its queue, implements the
// view the crawl writes to, and turns menu, toolbar and control events into crawl commands. Every
// control is a child named like its accessor, placed at its design rectangle in the content area (the
// central widget) and anchored to the edges the design gives; the toolbar lies outside that area.

#include "crawler/controller/CrawlController.h"
#include "crawler/controller/CrawlView.h"
#include "ui/main_window/MenuState.h"

#include <QMainWindow>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AnchorLayout;
class FramePacedView;
class PictureCanvas;
class QueueView;
class QueueDelegate;
class Toolbar_Main;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMimeData;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

class Dlg_Harvelon : public QMainWindow, public CrawlView {
    Q_OBJECT
public:
    explicit Dlg_Harvelon(QWidget* parent = nullptr);
    ~Dlg_Harvelon() override;

    // ---- Design sizes of the content area -----------------------------------------------------------
    static constexpr int DesignWidth = 640;
    static constexpr int DesignHeight = 437;
    static constexpr int MinWidth = 540;
    static constexpr int MinHeight = 437;
    static constexpr int MaxSize = 32000;
    // The window's minimum as the application places it (content area; the menu bar and the toolbar
    // come on top of it).
    int MinimumWidth() const { return MinWidth; }
    int MinimumHeight() const { return MinHeight; }
    // Height of the content area, the height the queue folding works on.
    int ContentHeight() const;
    // Sets the content height, below the minimum if need be, and runs Event_Resized at once.
    void SetContentHeight(int height);
    // Sets the window's width and places the controls at once, shown or not.
    void SetWidth(int width);

    // ---- The crawl ------------------------------------------------------------------------------------
    CrawlController* Crawl() const { return m_crawl.get(); }
    qint64 Prefs_ExtractLinks() const { return m_crawl->Prefs_ExtractLinks; }
    bool Prefs_Auth() const { return m_crawl->Prefs_Auth; }

    // ---- Control accessors ----------------------------------------------------------------------------
    HTTP_InterfaceHandler* InterfaceHandler() const { return &m_crawl->InterfaceHandler; }
    QProgressBar* ProgressBar1() const { return m_ProgressBar1; }
    QLabel* StaticCurrentRate() const { return m_StaticCurrentRate; }
    QLabel* StaticTiempo() const { return m_StaticTiempo; }
    QLabel* StaticRate() const { return m_StaticRate; }
    QLabel* ST_ConnectionStatus() const { return m_ST_ConnectionStatus; }
    QLabel* StaticText6() const { return m_StaticText6; }
    QLabel* StaticText8() const { return m_StaticText8; }
    QLabel* StaticText4() const { return m_StaticText4; }
    QLabel* StaticText9() const { return m_StaticText9; }
    QLabel* StaticText5() const { return m_StaticText5; }
    QPushButton* Push_Start() const { return m_Push_Start; }
    QLabel* ST_GeneralStatus() const { return m_ST_GeneralStatus; }
    QLabel* StaticText1() const { return m_StaticText1; }
    PictureCanvas* Canvas1() const { return m_Canvas1; }
    QLabel* ED_Errors() const { return m_ED_Errors; }
    QueueView* LB_Queue() const { return m_LB_Queue; }
    QLabel* StaticText2() const { return m_StaticText2; }
    QToolButton* DisclosureTriangle1() const { return m_DisclosureTriangle1; }
    QLabel* StaticText3() const { return m_StaticText3; }
    QCheckBox* CK_Auth() const { return m_CK_Auth; }
    PictureCanvas* CV_ConnectionStatus() const { return m_CV_ConnectionStatus; }
    QTimer* Timer_DoEvents() const { return m_Timer_DoEvents; }
    QLabel* ST_DownloadCount() const { return m_ST_DownloadCount; }
    QComboBox* CB_URL() const { return m_CB_URL; }
    Toolbar_Main* ToolbarMain() const { return m_ToolbarMain; }
    QFrame* ToolbarSeparator() const { return m_ToolbarSeparator; }
    PictureCanvas* Canvas2() const { return m_Canvas2; }
    PictureCanvas* Canvas3() const { return m_Canvas3; }
    QLabel* StaticText10() const { return m_StaticText10; }
    PictureCanvas* CV_Secure() const { return m_CV_Secure; }

    // The twelve controls shown and hidden with the queue, in the order they are set.
    QList<QWidget*> DisclosureGroup() const;

    // ---- Menu items the window serves (nullptr when the bar has no such item) ---------------------------
    QAction* MenuItem(const QString& name) const;
    QAction* DumpDump() const { return MenuItem(QStringLiteral("DumpDump")); }
    QAction* DumpPause() const { return MenuItem(QStringLiteral("DumpPause")); }
    QAction* DumpShowDownloadFolderMenu() const {
        return MenuItem(QStringLiteral("DumpShowDownloadFolderMenu"));
    }
    QAction* EditPreferences() const { return MenuItem(QStringLiteral("EditPreferences")); }
    QAction* EditSelectAllMenu() const { return MenuItem(QStringLiteral("EditSelectAllMenu")); }
    QAction* EditUndo() const { return MenuItem(QStringLiteral("EditUndo")); }
    QAction* FileClose() const { return MenuItem(QStringLiteral("FileClose")); }

    // ---- Window events ----------------------------------------------------------------------------------
    void Event_Opening();
    void Event_Closing();
    void Event_Activated();
    void Event_Deactivated();
    void Event_Resized();
    void Event_DropObject(const QMimeData* item);
    void Event_MenuBarSelected();
    void AddMenuHandlers();
    // Whether the window handles the window event of that name ("Opening", "Closing", ...).
    static bool IsEventImplemented(const QString& eventName);

    // ---- Menu actions (each answers false) ----------------------------------------------------------------
    bool _DumpDump_Action();
    bool _FileClose_Action();
    bool _EditSelectAllMenu_Action();
    bool _EditUndo_Action();
    bool _EditPreferences_Action();
    bool _DumpPause_Action();
    bool _DumpShowDownloadFolderMenu_Action();

    // ---- Crawl commands -----------------------------------------------------------------------------------
    void Dump_Start();
    void Dump_Pause();
    void Dump_Cancel();
    void Dump_Finish(const QString& message, const QString& picture);
    void ShowDownloadFolder();
    // Rebuilds the address box's rows from the history and the address lists.
    void URLHistory_Load();
    // Unfolds (true) or folds (false) the queue part by setting the content height.
    void ShowList(bool show);

    // ---- Control events ---------------------------------------------------------------------------------
    void Push_Start_Pressed();
    void LB_Queue_Opening();
    void LB_Queue_DoublePressed();
    void DisclosureTriangle1_Opening();
    void DisclosureTriangle1_ValueChanged();
    void CK_Auth_ValueChanged();
    bool CK_Auth_MouseDown(int x, int y);
    void CK_Auth_MouseUp(int x, int y);
    void CV_ConnectionStatus_Opening();
    void Timer_DoEvents_Action();
    void CB_URL_DropObject(const QMimeData* item);
    void CB_URL_FocusReceived();
    void CB_URL_FocusLost();
    void CB_URL_SelectionChanged(int row);
    void CB_URL_Opening();
    bool CB_URL_KeyDown(const QString& key);
    void CB_URL_TextChanged();
    void ToolbarMain_Pressed(QAction* item);
    void ToolbarMain_Opening();
    void Canvas2_Opening();
    bool Canvas2_MouseDown(int x, int y);

    // ---- Interface state --------------------------------------------------------------------------------
    // The address box while it has the keyboard focus, otherwise nullptr.
    QPointer<QComboBox> FocusedControl;
    // The address box's text when it last received the focus.
    QString Undo_Buffer;
    // Content height with the queue shown.
    qint64 FullHeight = 0;

    // ---- Outside services, replaceable in tests ---------------------------------------------------------
    struct Services {
        // Opens a web address with the system's browser.
        std::function<void(const QUrl&)> openUrl;
        // Shows a folder in the system's file browser.
        std::function<void(const QString& path)> openFolder;
        // A plain message box with one OK button.
        std::function<void(QWidget* parent, const QString& text)> showMessage;
        // Pops a menu up at a global position and answers the chosen action (nullptr when dismissed).
        std::function<QAction*(QMenu& menu, const QPoint& globalPos)> popUpMenu;
        // Shows the site-login window modally and returns when it has closed.
        std::function<void(Dlg_Harvelon* parent)> showAuthSettings;
        // Shows the address lists window modeless.
        std::function<void(Dlg_Harvelon* parent)> showLists;
        // Shows the preferences window modeless, without a parent.
        std::function<void()> showPreferences;
        // The support chat window (its shared instance).
        std::function<QWidget*()> supportChat;
        // True while the Command (Ctrl) key is held.
        std::function<bool()> commandKeyDown;
    };
    Services& services() { return m_services; }
    // The system's ways of doing these; a window starts with them.
    static Services SystemServices();

    // Hands an address to the system only when it is an absolute http or https address with a host;
    // anything else (local files, other schemes, bare words) opens nothing. Answers whether it opened.
    static bool OpenWebAddress(const QString& text, const std::function<void(const QUrl&)>& opener);

    // The text a drag carries as text, or nothing (files and pictures alone carry none).
    static std::optional<QString> DroppedText(const QMimeData* item);

    // ---- CrawlView ----------------------------------------------------------------------------------------
    QString addressText() const override;
    void setAddressText(const QString& text) override;
    void focusAddress() override;
    void selectAddressText(int start, int length) override;
    void setAddressEnabled(bool enabled) override;
    void setAddressRows(const QStringList& rows) override;
    QString windowTitle() const override;
    QString labelText(Label label) const override;
    void setLabelText(Label label, const QString& text) override;
    void setCanvasPicture(Canvas canvas, const QString& picture) override;
    void setToolEnabled(Tool tool, bool enabled) override;
    void setDumpCaption(const QString& caption) override;
    void setAuthEnabled(bool enabled) override;
    void setProgressVisible(bool visible) override;
    double progressValue() const override { return m_progressValue; }
    void setProgressValue(double value) override;
    void setProgressMaximum(int maximum) override;
    void selectQueueRow(int row) override;
    void updateMenus() override;
    void beep() override;
    void requestAttention() override;
    bool isCommandKeyDown() const override;
    void openFolder(const QString& path) override;

    // The row data tag of the address box's clear-history row.
    static constexpr int ClearHistoryTag = 1;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether row is already current, the only selection and in view, as selecting it would leave it.
    bool isQueueRowShown(int row, const QModelIndex& index) const;
    // The bar shows maximum and value, painted with the window's next frame rather than at once.
    void showProgress(int maximum, int value);
    void _Layout();
    void CreateControls();
    void _CreateControls0();
    void _CreateControls1();
    void raiseOpeningEvents();
    QLabel* addLabel(const char* name, const QRect& design, int anchors, const QString& text, int fontKind,
                     Qt::Alignment align, QRgb colour);
    void place(QWidget* w, const QRect& design, int anchors);
    int chromeHeight() const;
    void applyLayout();
    void unfoldToMinimum();
    void contentResized();
    void setQtMinimum(int contentMinimum);
    bool foldedMinimum() const { return m_contentMinimum < MinHeight; }
    void applyMenuState(const MenuState& state);
    void syncPushStartCaption();
    QLabel* label(Label which) const;
    PictureCanvas* canvas(Canvas which) const;

    // What the crawl writes to: this window, with labels, followed row and progress paced to the frame rate.
    std::unique_ptr<FramePacedView> m_pacedView;
    std::unique_ptr<CrawlController> m_crawl;
    Services m_services;
    AnchorLayout* m_layout = nullptr;
    QueueDelegate* m_queueDelegate = nullptr;

    QProgressBar* m_ProgressBar1 = nullptr;
    QLabel* m_StaticCurrentRate = nullptr;
    QLabel* m_StaticTiempo = nullptr;
    QLabel* m_StaticRate = nullptr;
    QLabel* m_ST_ConnectionStatus = nullptr;
    QLabel* m_StaticText6 = nullptr;
    QLabel* m_StaticText8 = nullptr;
    QLabel* m_StaticText4 = nullptr;
    QLabel* m_StaticText9 = nullptr;
    QLabel* m_StaticText5 = nullptr;
    QPushButton* m_Push_Start = nullptr;
    QLabel* m_ST_GeneralStatus = nullptr;
    QLabel* m_StaticText1 = nullptr;
    PictureCanvas* m_Canvas1 = nullptr;
    QLabel* m_ED_Errors = nullptr;
    QueueView* m_LB_Queue = nullptr;
    QLabel* m_StaticText2 = nullptr;
    QToolButton* m_DisclosureTriangle1 = nullptr;
    QLabel* m_StaticText3 = nullptr;
    QCheckBox* m_CK_Auth = nullptr;
    PictureCanvas* m_CV_ConnectionStatus = nullptr;
    QTimer* m_Timer_DoEvents = nullptr;
    QLabel* m_ST_DownloadCount = nullptr;
    QComboBox* m_CB_URL = nullptr;
    Toolbar_Main* m_ToolbarMain = nullptr;
    QFrame* m_ToolbarSeparator = nullptr;
    PictureCanvas* m_Canvas2 = nullptr;
    PictureCanvas* m_Canvas3 = nullptr;
    QLabel* m_StaticText10 = nullptr;
    PictureCanvas* m_CV_Secure = nullptr;

    double m_progressValue = 0;
    int m_contentMinimum = MinHeight;
    int m_chrome = 0;
    int m_ownResize = 0;
    bool m_shownOnce = false;
    bool m_closed = false;
    bool m_menuHandlersAdded = false;
};
