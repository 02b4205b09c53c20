#pragma once
// What a drop on the address list turns into: one line per new row. Kept apart from the window so the
// rules can be checked on their own.
//
// A drop that carries local files is read as files only; any other drop is read as text. Only regular
// files (after following links) of at most kMaxFileBytes are read, as UTF-8 with bad bytes replaced;
// folders, devices, pipes, sockets, larger files and files that cannot be read are skipped, one by
// one, and the others still load. Text is split at CR LF, CR and LF, empty lines included (a trailing
// line break gives a last empty line). A line holding a NUL or any other control character is binary
// or would break the settings file's lines and fields; it is skipped.

#include <QList>
#include <QString>
#include <QStringList>

class QMimeData;

namespace ListDrops {

constexpr qint64 kMaxFileBytes = 1024 * 1024;

// A dropped file that gave no lines, and why.
struct Refusal {
    QString path;
    QString reason;
};

struct Result {
    QStringList lines;
    QList<Refusal> refused;
};

// The drop's lines, in order: each file's lines in the order of the files, or the text's lines.
Result read(const QMimeData* item);

// The lines of one file; a refusal when it is no regular file, too large or unreadable.
Result readFile(const QString& path);

// The text split at CR LF, CR and LF, with the lines that hold control characters left out.
QStringList lines(const QString& text);

// Whether a line may become an address: no NUL and no other control character.
bool isStorable(const QString& line);

// The text with every TAB, CR and LF replaced by a blank, as the settings file stores a field
// (PrefsFile::fieldText): it keeps one entry per line, separates its fields with TABs and has no escapes.
QString clean(const QString& text);

} // namespace ListDrops
