#pragma once
// The settings file's text form, apart from where it lies and when it is written (AppSettings::Prefs_Save and
// AppSettings::Prefs_Load).

#include <QByteArray>
#include <QString>

class AppSettings;

namespace PrefsFile {

// The decimal number at the start of text (optional sign, digits, a fraction that is cut off), 0 when
// there is none; out of range saturates.
qint64 leadingNumber(const QString& text);

// The text as one field of the file: the format has no escapes, so a TAB would add a field and a line
// break would split the line (and could start a line of another key): such characters become blanks.
QString fieldText(const QString& text);

// The whole file for the settings in m. A first run writes fewer keys and the file-type map alone.
QByteArray build(const AppSettings& m, bool firstRun);

// Applies every line of the file to m. Answers whether the file still held a proxy password of an
// earlier version (then already in m.Prefs_ProxyPassword, in plain form).
bool read(AppSettings& m, const QByteArray& bytes);

// Why the file's bytes are not a whole settings file (empty, not text, cut short in the middle of a
// line, a line that is no setting of any version); empty when they read cleanly.
QString damage(const QByteArray& bytes);

} // namespace PrefsFile
