#pragma once
// Which file stands for a name when its type's icon is wanted. Plain text work, apart from the icons
// themselves (FileTypeIcons.h), so that code without pictures can name a file type's picture.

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

} // namespace FileTypeIcons
