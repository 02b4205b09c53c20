#pragma once
// The line and file-name formats of the error log and the debug log, and the two seams that tests use
// to drive them: the clock (to cross midnight) and the system log (to see what goes there).

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>

namespace MainLogs {

// "M/D HH:MM:SS tag - kind": month and day without leading zeros, the time with two digits each.
QString errorLogEntry(const QDateTime& when, const QString& tag, const QString& kind);
// "M/D HH:MM:SS [NN] tag - text": the caller's number with at least two digits.
QString debugLogEntry(const QDateTime& when, qint64 number, const QString& tag, const QString& text);
// "*** DEBUG INFO: tag - text", the form that goes to the system log.
QString systemLogEntry(const QString& tag, const QString& text);

// "Error Log YYYY-MM-DD.log" and "Debug Info YYYY-MM-DD.log".
QString errorLogFileName(const QDate& day);
QString debugLogFileName(const QDate& day);

// Text that comes from outside the program (server data, addresses) may hold line ends; written as is
// it would start a forged line. Control characters become visible escapes (\n, \r, \t, \xNN).
QString escapeControls(const QString& text);
// The kind of an error-log entry: escaped like any outside text, except the one line end that puts a
// file's "<path>" on a line of its own.
QString escapeKind(const QString& kind);

// Appends one line to path; false (and nothing thrown) when the file cannot be opened or written.
bool appendLine(const QString& path, const QString& line);

using Clock = std::function<QDateTime()>;
using SystemLogSink = std::function<void(int level, const QString& entry)>;

// The clock of the two logs; an empty function restores the local wall clock.
void setClock(Clock clock);
QDateTime now();

// Where debug entries go while the error-log folder is unknown; an empty function restores syslog(3).
void setSystemLogSink(SystemLogSink sink);
void writeSystemLog(int level, const QString& entry);

// How a log that fails on its own work tells the user (the desktop puts up a box); an empty function
// restores the default, a warning on the standard error.
using FailureNotice = std::function<void(const QString& message)>;
void setFailureNotice(FailureNotice notice);
// Tells the user, through the notice, that a log failed on its own work; once, never throwing: a notice
// inside the notice's own event loop (a box) would only repeat the same news.
void reportOwnFailure(const QString& kind) noexcept;

// Level number that debug entries carry to the system log.
constexpr int kDebugSystemLogLevel = 1001;

} // namespace MainLogs
