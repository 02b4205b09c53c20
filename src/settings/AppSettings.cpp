/*
 * Appends error and debug entries to date-named files under Folder_ErrorLogs and defines the
 * review state's starting values. Failures of a logged kind pass from guarded to Log_Exception.
 * Log_DebugInfo obeys a preference and falls back to the system log.
 */
#include "settings/AppSettings.h"

#include "common/Failures.h"
#include "core/MainLogs.h"

#include <QDir>

namespace qvReview {
qint64 LaunchCount = 0;
bool Reviewed = false;
QString Review_Title;
QString Review_Text;
} // namespace qvReview

// Both logs are called from failure handlers and from the last-resort handler of the event loop, so
// neither may throw: an entry that cannot be written is dropped.
void AppSettings::Log_Exception(const QString& tag, const QString& kind) {
    try {
        // One time stamp serves entry and file name, so an entry made around midnight cannot land
        // in another day's file.
        const QDateTime when = MainLogs::now();
        const QString line = MainLogs::errorLogEntry(when, tag, kind);
        // QDir takes an empty path for the current directory, so without this return the log would
        // land there.
        if (Folder_ErrorLogs.isEmpty()) return;
        const QString path = QDir(Folder_ErrorLogs).filePath(MainLogs::errorLogFileName(when.date()));
        if (!MainLogs::appendLine(path, line))
            qWarning("Error log not written: %s", qPrintable(QDir::toNativeSeparators(path)));
    } catch (const HvFailure& e) {
        MainLogs::reportOwnFailure(e.kind());
    } catch (...) {
    }
}

void AppSettings::Log_DebugInfo(qint64 level, const QString& tag, const QString& text) {
    try {
        if (Prefs_LogDebugInfo != 1) return;
        const QDateTime when = MainLogs::now();
        if (Folder_ErrorLogs.isEmpty()) {
            // The caller's level is not passed on here; only the file entry carries it.
            MainLogs::writeSystemLog(MainLogs::kDebugSystemLogLevel, MainLogs::systemLogEntry(tag, text));
            return;
        }
        const QString line = MainLogs::debugLogEntry(when, level, tag, text);
        const QString path = QDir(Folder_ErrorLogs).filePath(MainLogs::debugLogFileName(when.date()));
        if (!MainLogs::appendLine(path, line))
            qWarning("Debug log not written: %s", qPrintable(QDir::toNativeSeparators(path)));
    } catch (const HvFailure& e) {
        MainLogs::reportOwnFailure(e.kind());
    } catch (...) {
    }
}

// The leading :: is needed: inside the class, plain guarded finds this two-argument member and
// hides the free function.
bool AppSettings::guarded(const QString& tag, const std::function<void()>& fn) {
    return ::guarded([this](const QString& t, const QString& kind) { Log_Exception(t, kind); }, tag, fn);
}
