/*
 * Builds the lines and file names of the error and debug logs and carries them to a file or the
 * system log. The entry builders stamp a line with a time the caller passes in and escape its
 * control characters, so text from elsewhere cannot break an entry into several lines. The clock,
 * the failure notice and the system log sink are process-wide hooks; while one is unset, a
 * built-in default does its work.
 */
#include "core/MainLogs.h"

#include <QDir>
#include <QFile>

#include <syslog.h>

namespace {

MainLogs::Clock& clockHook() {
    static MainLogs::Clock clock;
    return clock;
}

MainLogs::FailureNotice& noticeHook() {
    static MainLogs::FailureNotice notice;
    return notice;
}

MainLogs::SystemLogSink& sinkHook() {
    static MainLogs::SystemLogSink sink;
    return sink;
}

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Month and day are unpadded and the year is left out, while the time is padded: 5 March at
// 09:07:03 gives "3/5 09:07:03".
QString timeStamp(const QDateTime& when) {
    const QDate d = when.date();
    const QTime t = when.time();
    return QString::number(d.month()) + '/' + QString::number(d.day()) + ' ' + twoDigits(t.hour()) + ':' +
           twoDigits(t.minute()) + ':' + twoDigits(t.second());
}

} // namespace

namespace MainLogs {

// A log that fails on its own work tells the user once; a notice inside the notice's own event loop
// (a box) would only repeat the same news.
void reportOwnFailure(const QString& kind) noexcept {
    static bool showing = false;
    if (showing) return;
    showing = true;
    // The function is noexcept, so an exception leaving a notice would end the process; swallowing
    // it also makes sure the flag is cleared below.
    try {
        const QString message = QStringLiteral("[Log_Exception]\n") + kind + '.';
        if (const FailureNotice& notice = noticeHook())
            notice(message);
        else
            qWarning("%s", qPrintable(message));
    } catch (...) {
    }
    showing = false;
}

void setFailureNotice(FailureNotice notice) {
    noticeHook() = std::move(notice);
}

QString errorLogEntry(const QDateTime& when, const QString& tag, const QString& kind) {
    return timeStamp(when) + ' ' + escapeControls(tag) + QStringLiteral(" - ") + escapeKind(kind);
}

QString debugLogEntry(const QDateTime& when, qint64 number, const QString& tag, const QString& text) {
    // Two is a minimum width: 5 becomes "05", while 123 stays "123".
    const QString num = QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
    return timeStamp(when) + QStringLiteral(" [") + num + QStringLiteral("] ") + escapeControls(tag) +
           QStringLiteral(" - ") + escapeControls(text);
}

QString systemLogEntry(const QString& tag, const QString& text) {
    return QStringLiteral("*** DEBUG INFO: ") + escapeControls(tag) + QStringLiteral(" - ") +
           escapeControls(text);
}

QString errorLogFileName(const QDate& day) {
    return QStringLiteral("Error Log ") + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
}

QString debugLogFileName(const QDate& day) {
    return QStringLiteral("Debug Info ") + day.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".log");
}

QString escapeKind(const QString& kind) {
    // A file that could not be written is reported as its failure, a line end and "<path>": that one
    // line end is the entry's own and stays; every other control character is escaped as usual.
    const qsizetype split = kind.indexOf(QStringLiteral("\n<"));
    // For "Failed\n</tmp/a>" the split is 6: "Failed" and "</tmp/a>" are escaped separately and
    // joined by a real line end. Further line ends inside the path are still escaped.
    if (split < 0 || !kind.endsWith(u'>')) return escapeControls(kind);
    return escapeControls(kind.left(split)) + u'\n' + escapeControls(kind.mid(split + 1));
}

QString escapeControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\n')
            out += QStringLiteral("\\n");
        else if (u == '\r')
            out += QStringLiteral("\\r");
        else if (u == '\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || u == 0x7f || u == 0x2028 || u == 0x2029 || u == 0x85)
            out +=
                QStringLiteral("\\x") + QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

bool appendLine(const QString& path, const QString& line) {
    QFile file(path);
    // A new log file is the user's alone, like the folder it lies in.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const QByteArray bytes = (line + '\n').toUtf8();
    const bool ok = file.write(bytes) == bytes.size();
    // Writes are buffered, so a full disk may show only when closing flushes them; the error is
    // therefore checked after the close.
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}

void setClock(Clock clock) {
    clockHook() = std::move(clock);
}

QDateTime now() {
    return clockHook() ? clockHook()() : QDateTime::currentDateTime();
}

void setSystemLogSink(SystemLogSink sink) {
    sinkHook() = std::move(sink);
}

void writeSystemLog(int level, const QString& entry) {
    if (sinkHook()) {
        sinkHook()(level, entry);
        return;
    }
    // Only an installed sink sees the level; syslog gets every entry as LOG_INFO. The fixed "%s"
    // keeps percent signs in an entry from being read as a format.
    Q_UNUSED(level)
    syslog(LOG_USER | LOG_INFO, "%s", entry.toUtf8().constData());
}

} // namespace MainLogs
