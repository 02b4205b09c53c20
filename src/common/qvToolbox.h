#pragma once
// The toolbox module: the one alert function, window, screen and control helpers, version and system
// helpers, file, icon and page-title helpers, and folder access that survives a restart. Stateless
// except the icon cache. The services the desktop provides (screens, process activity, folder
// bookmarks, file icons, system version) sit behind small replaceable layers so that tests can stand
// in for them.
//
// This header pulls in no widget header; the widget helpers take forward-declared types.

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QVersionNumber>

#include <functional>
#include <memory>
#include <optional>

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

// Controls keep the height of their layout on this system.
void Interface_SetButtonHeight(QWidget* control);
// Swaps the horizontal positions of two buttons; sizes and vertical positions stay.
void Interface_InvertButtons(QPushButton* first, QPushButton* second);
// Fills lines top..top+count with a vertical gradient from start to end across the painter's device,
// then draws the edge line at top. With a count below 1 only the edge line is drawn.
void Graph_Gradient(QPainter& painter, qint64 top, qint64 count, const QColor& start, const QColor& end,
                    const QColor& edge);

// ---- Application, version and system ------------------------------------------------------------------

// Stage codes of a version.
constexpr int kStageDevelopment = 0;
constexpr int kStageAlpha = 1;
constexpr int kStageBeta = 2;
constexpr int kStageFinal = 3;

// "3.4.8-US (18)": major.minor[.bug][stage letter][-language code][ (non-release)].
QString Application_GetLongVersion(int major, int minor, int bug, int stage, int nonRelease,
                                   const QString& languageCode);
// The same for this application's version and the running localization's code.
QString Application_GetLongVersion();
// The application's stage code as a number (0 development .. 3 final).
int Application_StageNumber(const QString& stageCode);
// "major.minor.bug" of this application ("3.4.8").
QString Application_ShortVersion();

// The date as the number yyyymmdd (a three-digit year gives seven digits). An invalid date throws
// NilObjectException.
qint64 Date_ConvertToNumber(const QDateTime& date);
qint64 Date_ConvertToNumber(const QDate& date);

// The system's major, minor and bug-fix version, two digits each, as one number (10.15.7 -> 101507).
qint64 System_GetOSVersionInt();
// Replaces the system version the helper sees (an empty function restores the real one).
void setOSVersionSource(std::function<QVersionNumber()> source);

// The start-up requirement of the system, and whether the running system meets it.
QString System_RequirementName();
bool System_RequirementMet();
// Replaces the answer of System_RequirementMet (for tests); std::nullopt restores the real check.
void setRequirementOverride(std::optional<bool> met);

// A system activity that keeps the system from throttling the process or idling into sleep while it is
// held; releasing the last reference ends it.
class ProcessActivity {
public:
    virtual ~ProcessActivity() = default;
};
using ProcessActivityToken = std::shared_ptr<ProcessActivity>;

// The source of activities.
class ProcessInfo {
public:
    virtual ~ProcessInfo() = default;
    virtual ProcessActivityToken beginActivity(quint64 options, const QString& reason) = 0;
    // The process's object (the default one's activities hold a lock against idle sleep, when the system
    // grants one).
    static ProcessInfo* processInfo();
    // Replaces the process's object (for tests; nullptr restores the default). Not owned.
    static void setProcessInfo(ProcessInfo* info);
};

constexpr quint64 kActivityOptions = 0xFFFFFF;
inline const char* const kActivityReason = "User-requested action initiated";

// allowNap false: begins an activity and keeps it in activity (the one held before ends). allowNap
// true: releases the held activity. info receives the process's object in both cases.
void Application_SetAppNapStatus(bool allowNap, ProcessActivityToken& activity, ProcessInfo*& info);

// ---- Files, icons, page titles --------------------------------------------------------------------------

// The lower-case text after the last "." of name; empty when name has no ".".
QString File_GetExtension(const QString& name);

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

// The title of an HTML page: the <title> element of its <HEAD>, unchanged, or else the trimmed content
// of the first META tag whose name is "title". Searches ignore letter case. Empty when none is found.
QString HTML_GetPageTitleFromCode(const QString& page);
// For page bytes: the same search, the title read as UTF-8.
QString HTML_GetPageTitleFromCode(const QByteArray& page);

// ---- Folder access that survives a restart -------------------------------------------------------------

constexpr quint32 kBookmarkCreationOptions = 0x800;
constexpr quint32 kBookmarkResolutionOptions = 0x500;

// The system's bookmark service. Bookmark data is an opaque text (empty = none).
class BookmarkService {
public:
    virtual ~BookmarkService() = default;
    struct Created {
        QString data;
        bool error = false;
    };
    struct Resolved {
        QString folder; // empty when nothing came back
        bool error = false;
        bool stale = false;
    };
    virtual Created create(const QString& folder, quint32 options) = 0;
    virtual Resolved resolve(const QString& data, quint32 options) = 0;
    virtual bool startAccess(const QString& folder) = 0;
    virtual void stopAccess(const QString& folder) = 0;
};
// Replaces the bookmark service (for tests; nullptr restores the default). Not owned.
void setBookmarkService(BookmarkService* service);

// The application does not run in a sandbox.
bool Sandbox_isSandboxed();
// Bookmark data for folder, or "" on failure.
QString Sandbox_Bookmark_Create(const QString& folder);
// The folder of the bookmark with access open, or "" when it cannot be resolved or opened.
QString Sandbox_Bookmark_Access_Start(const QString& data);
// Closes the access opened by Sandbox_Bookmark_Access_Start.
void Sandbox_Bookmark_Access_Stop(const QString& data);

} // namespace qvToolbox
