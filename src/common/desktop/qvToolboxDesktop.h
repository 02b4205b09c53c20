#pragma once
// The toolbox's desktop helpers: the one alert function, window, screen and control helpers, drawing,
// and file icons. Stateless except the icon cache. The screens and the file icons sit behind small
// replaceable layers so that tests can stand in for them.
//
// This header pulls in no widget header; the widget helpers take forward-declared types.

#include "common/qvToolbox.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <functional>

class QAbstractButton;
class QAction;
class QMessageBox;
class QPainter;
class QPushButton;
class QWidget;

namespace qvToolbox {

// ---- Alert ------------------------------------------------------------------------------------------

// Icon kinds (any other value shows no icon) and answers of Interface_ShowAlert.
constexpr qint64 kAlertIconNote = 0;
constexpr qint64 kAlertIconCaution = 1;
constexpr qint64 kAlertIconStop = 2;
constexpr qint64 kAlertIconQuestion = 3;
constexpr qint64 kAlertChoiceCancel = 0; // also: the dialog ended without any of its buttons
constexpr qint64 kAlertChoiceAction = 1;
constexpr qint64 kAlertChoiceAlternate = 2;

// The arguments of one alert, as the caller passed them.
struct AlertRequest {
    qint64 icon = 0;
    QString title;
    QString message;
    QString explanation;
    QString actionCaption;
    QString cancelCaption;
    QString altCaption;
    bool showCancel = false;
    bool showAlt = false;
    bool beep = false;
};

// The prepared dialog handed to the presenter: the box and its three buttons (the hidden ones too).
struct AlertDialog {
    const AlertRequest& request;
    QMessageBox& box;
    QAbstractButton* action;
    QAbstractButton* cancel;
    QAbstractButton* alternate;
};

// Shows the dialog and answers the button that ended it, or nullptr when it ended otherwise. The
// default presenter runs the box application-modal.
using AlertPresenter = std::function<QAbstractButton*(const AlertDialog&)>;
// Installs a presenter (an empty one restores the default) and returns the previous one.
AlertPresenter setAlertPresenter(AlertPresenter presenter);
// Installs the beep (an empty one restores the system beep) and returns the previous one.
std::function<void()> setAlertBeeper(std::function<void()> beeper);

// Puts a message in front of the user and answers 1 (action button), 2 (alternate button) or 0 (cancel
// button, or the dialog ended otherwise). Texts are shown as plain text, exactly as passed; parent is
// accepted and ignored (the dialog is always application-modal). With beep, the system beep sounds
// once before the dialog shows.
qint64 Interface_ShowAlert(qint64 icon, const QString& title, const QString& message,
                           const QString& explanation, const QString& actionCaption,
                           const QString& cancelCaption, const QString& altCaption, bool showCancel,
                           bool showAlt, QWidget* parent, bool beep);

// Answers every alert shown while it lives with scripted choices and keeps what was asked; the
// previous presenter comes back when it goes. A choice naming a hidden button counts as the dialog
// ending without a button (0).
class ScopedAlertAnswer {
public:
    explicit ScopedAlertAnswer(qint64 choice = kAlertChoiceAction);
    ~ScopedAlertAnswer();
    ScopedAlertAnswer(const ScopedAlertAnswer&) = delete;
    ScopedAlertAnswer& operator=(const ScopedAlertAnswer&) = delete;

    // Choices used one per alert, in order; when they run out, the fixed choice answers.
    void queue(const QList<qint64>& choices) { m_queued += choices; }
    void setChoice(qint64 choice) { m_choice = choice; }
    const QList<AlertRequest>& alerts() const { return m_alerts; }

private:
    qint64 m_choice;
    QList<qint64> m_queued;
    QList<AlertRequest> m_alerts;
    AlertPresenter m_previous;
};

// ---- Text measuring, screens, controls, drawing --------------------------------------------------------

// Width in whole pixels of text in the given font (an empty name = the application's font; size 0 or
// less = that font's default size), measured on a 10 by 10 offscreen picture, truncated.
qint64 Graph_GetTextSizeinPixels(const QString& text, const QString& fontName, qint64 pointSize, bool bold);

// One screen: its full rectangle and the part windows may use, in global coordinates.
struct ScreenArea {
    QRect full;
    QRect available;
};
// The screens in index order; index 0 is the main screen.
QList<ScreenArea> Screen_List();
// Replaces the screens the helpers see (an empty function restores the real ones).
void setScreenProvider(std::function<QList<ScreenArea>()> provider);

// Index of the first screen whose available area holds (x, y); the right and bottom edges are outside.
// 0 when none holds it.
qint64 Screen_Which(qint64 x, qint64 y);
// Raises x and y to the available left and top of the screen Screen_Which picks (never lowers them) and
// tells whether the moved point lies on a screen. The moved values reach the caller either way.
bool Screen_ValidCoordinates(qint64& x, qint64& y);

// Selects all in the control, or in its parent, taking the first kind that fits in the order line
// edit, text area, combo box, list (a list only when it allows several selected rows).
void Interface_Control_SelectAll(QWidget* control);
// Whether Edit > Select All should be enabled for the control, by the same rule.
bool Interface_Control_SelectAll_Wanted(QWidget* control);
// Sets the enabled state of item (Edit > Select All) for the control; always sets it.
void Interface_Control_SelectAll_Enable(QWidget* control, QAction* item);
// The same for the menu bar's Edit > Select All item, found through the registered resolver (the menu
// bar registers it); without one, nothing happens.
void Interface_Control_SelectAll_Enable(QWidget* control);
void setSelectAllItemResolver(std::function<QAction*()> resolver);

// Shows window application-modal and returns once it is hidden again (or gone); a dialog runs its own
// modal loop.
void Interface_ShowModal(QWidget* window);

// Controls keep the height of their layout on this system.
void Interface_SetButtonHeight(QWidget* control);
// Swaps the horizontal positions of two buttons; sizes and vertical positions stay.
void Interface_InvertButtons(QPushButton* first, QPushButton* second);
// Fills lines top..top+count with a vertical gradient from start to end across the painter's device,
// then draws the edge line at top. With a count below 1 only the edge line is drawn.
void Graph_Gradient(QPainter& painter, qint64 top, qint64 count, const QColor& start, const QColor& end,
                    const QColor& edge);

// ---- File icons ----------------------------------------------------------------------------------------

// The source of file icons.
class FileIconProvider {
public:
    virtual ~FileIconProvider() = default;
    // The icon of the file at path (which need not exist) at width pixels, or a null pixmap.
    virtual QPixmap icon(const QString& path, int width, qint64 flags) = 0;
};
// Replaces the icon source (for tests; nullptr restores the default). Not owned.
void setFileIconProvider(FileIconProvider* provider);

// The icon of a file at width pixels, or a null pixmap. Icons are kept per extension and width for the
// life of the process: "." + extension + "_" + width. Only extension-like extensions (1 to 16 of a-z,
// 0-9, "_", "+", "-") get an entry of their own; other extensions share the generic key ".*_" + width;
// a name without "." is asked afresh every time. No placeholder file is made for a file that does not
// exist: the icon follows from the name. With savePng and a work folder, the icon is also written there
// as the file's name + ".png" (never into a shared folder, never outside the work folder).
QPixmap File_GetIconFromDatabase(const QString& path, int width, qint64 flags, bool savePng,
                                 const QString& workFolder);
// The icon cache (empty until the first lookup).
QHash<QString, QPixmap>& Icon_DataBase();

} // namespace qvToolbox
