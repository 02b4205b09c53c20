#pragma once
// Icons of file types for the queue list and the preferences' file-type list. The system's icon theme
// is asked through the MIME database by extension; where it has nothing (as on a bare system), a
// bundled generic icon stands in.

#include <QIcon>
#include <QPixmap>
#include <QString>

class TextGrid;

namespace FileTypeIcons {

// The marker that names the Icons folder itself instead of a file.
inline const QString kFolderMarker = QStringLiteral("{Folder}");

// The sample file whose icon stands for name (a URL, path or file name): "tempfile" followed by its
// lower-case extension, "index.html" for a name without a file part, kFolderMarker for the folder.
// When the name gives only "." and mime is not empty, the extension of the first map row of that MIME
// type is used.
QString sampleFileName(const TextGrid& map, const QString& mime, const QString& name);

// The icon of the sample file at 16 and 32 pixels, from the toolbox's icon cache; the bundled generic
// icon where the system has none.
QIcon iconForSample(const QString& sampleName);

// The bundled generic file icon at size pixels.
QPixmap genericPixmap(int size);

} // namespace FileTypeIcons
