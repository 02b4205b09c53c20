#pragma once
// What a crawl needs of the window that shows it. The main window implements this; tests use a fake.
// The crawl never includes a widget header: it reaches the window's labels, buttons, address box,
// progress bar and pictures only through these calls. The queue itself is a model the crawl owns
// (QueueModel) and the window only shows. Pictures are names (see PictureNames.h) the window draws.

#include <QString>
#include <QStringList>

#include <functional>

class CrawlView {
public:
    virtual ~CrawlView() = default;

    // Labels the crawl writes (and reads back to avoid needless repaints).
    enum class Label {
        ST_ConnectionStatus, // last progress text of any worker
        ST_GeneralStatus,    // file name being handled, final message
        ST_DownloadCount,    // files finished "/" queue rows
        StaticTiempo,        // elapsed seconds
        StaticRate,          // average rate
        StaticCurrentRate,   // data being received now
        StaticText5,         // unit of the current data
        ED_Errors,           // error count
        StaticText10,        // name of the dump type
    };
    // Canvases whose backdrop picture the crawl sets; the empty name removes the backdrop.
    enum class Canvas {
        CV_ConnectionStatus, // plugged / unplugged
        Canvas1,             // file type being fetched, status picture at the end
        CV_Secure,           // padlock
        Canvas3,             // dump type
    };
    // Toolbar items (and the menu items that mirror them) whose enabled state the crawl sets.
    enum class Tool { DumpButton, PauseButton, StopButton, AuthenticationButton, PreferencesButton };

    // ---- Start-address box ------------------------------------------------------------------------------
    virtual QString addressText() const = 0;
    virtual void setAddressText(const QString& text) = 0;
    virtual void focusAddress() = 0;
    // Selection start and length, in characters.
    virtual void selectAddressText(int start, int length) = 0;
    virtual void setAddressEnabled(bool enabled) = 0;
    // Replaces every row of the box's menu; an empty text is a separator row. The box's text is kept.
    virtual void setAddressRows(const QStringList& rows) = 0;
    // The window's title (the start address of last resort).
    virtual QString windowTitle() const = 0;

    // ---- Controls -----------------------------------------------------------------------------------------
    virtual QString labelText(Label label) const = 0;
    virtual void setLabelText(Label label, const QString& text) = 0;
    // A label whose text costs more to make than to keep (a formatted figure): a view that shows labels
    // only now and then may make the text when it shows it, from the newest figure given. The text must
    // depend on what the function holds, not on when it runs. Made at once unless a view does otherwise.
    virtual void setLabelFigure(Label label, const std::function<QString()>& text) {
        setLabelText(label, text());
    }
    virtual void setCanvasPicture(Canvas canvas, const QString& picture) = 0;
    virtual void setToolEnabled(Tool tool, bool enabled) = 0;
    // Caption of the toolbar's Dump item ("Dump" or "Resume").
    virtual void setDumpCaption(const QString& caption) = 0;
    // The site-login check box.
    virtual void setAuthEnabled(bool enabled) = 0;
    virtual void setProgressVisible(bool visible) = 0;
    // The value last set (the bar itself may forget it while indeterminate).
    virtual double progressValue() const = 0;
    virtual void setProgressValue(double value) = 0;
    // A maximum of 0 shows the indeterminate state.
    virtual void setProgressMaximum(int maximum) = 0;
    // Selects a row of the queue list and keeps it in sight.
    virtual void selectQueueRow(int row) = 0;

    // ---- Platform services
    // --------------------------------------------------------------------------------- The crawl state
    // changed: menus and toolbar should show it before they are next used.
    virtual void updateMenus() = 0;
    virtual void beep() = 0;
    // Asks for the user's attention while another application is active (end of a crawl).
    virtual void requestAttention() = 0;
    // True when the user started the crawl with the mouse while holding the Command (Ctrl) key; a
    // keyboard shortcut holds the key by its nature and does not count.
    virtual bool isCommandKeyDown() const = 0;
    // Shows an existing folder in the system's file browser.
    virtual void openFolder(const QString& path) = 0;
};
