#pragma once
// The toolbox module: version and system helpers, file-name and page-title helpers, and folder access
// that survives a restart. The services of the system (process activity, folder bookmarks, system
// version) sit behind small replaceable layers so that tests can stand in for them.
//
// Nothing here needs a display: the alert, window, screen, drawing and file-icon helpers are in
// common/desktop/qvToolboxDesktop.h.

#include "common/Failures.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVersionNumber>

#include <functional>
#include <memory>
#include <optional>

namespace qvToolbox {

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
    // log: where an activity the system does not grant is told (once per reason for the process).
    virtual ProcessActivityToken beginActivity(quint64 options, const QString& reason,
                                               const FailureLog& log) = 0;
    // The process's object (the default one's activities hold a lock against idle sleep, when the system
    // grants one).
    static ProcessInfo* processInfo();
    // Replaces the process's object (for tests; nullptr restores the default). Not owned.
    static void setProcessInfo(ProcessInfo* info);
};

constexpr quint64 kActivityOptions = 0xFFFFFF;
inline const char* const kActivityReason = "User-requested action initiated";

// allowNap false: begins an activity and keeps it in activity (the one held before ends); an activity
// the system does not grant is told to log, the error log of whoever asked. allowNap true: releases the
// held activity. info receives the process's object in both cases.
void Application_SetAppNapStatus(bool allowNap, ProcessActivityToken& activity, ProcessInfo*& info,
                                 const FailureLog& log = {});

// ---- Files, page titles --------------------------------------------------------------------------------

// The lower-case text after the last "." of name; empty when name has no ".".
QString File_GetExtension(const QString& name);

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
