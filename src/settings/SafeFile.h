#pragma once
// File operations of the settings store that must never leave a half-written or lost file behind.

#include <QByteArray>
#include <QString>

namespace SafeFile {

// Writes bytes to path through a temporary file that replaces the old one only once everything is on
// disk, readable and writable by the owner alone. Returns an empty text, or what went wrong.
QString writeAtomically(const QString& path, const QByteArray& bytes);

// Moves the file or folder at source into folder under its own name, or under "<name> 2", "<name> 3"...
// when that name is taken, so nothing already there is replaced. Falls back to copying and removing
// when a plain rename cannot cross file systems. Returns an empty text, or what went wrong.
QString moveInto(const QString& source, const QString& folder);

// The error log's kind text for an input/output failure.
QString ioFailure(const QString& what);

} // namespace SafeFile
