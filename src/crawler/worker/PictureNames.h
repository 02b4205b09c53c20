#pragma once
// The pictures a crawl shows (on queue rows, in the window's status canvases, with its final message)
// travel as names; the window draws each name. A name is either one of the application's named pictures
// ("IconAlert", "Icon_Server", ...) or the picture of a file type, made from the sample file name that
// stands for the type. The empty name is no picture.

#include <QString>

namespace PictureNames {

inline const QString kFileTypePrefix = QStringLiteral("filetype:");

// The picture of the file type that sampleName (for example "tempfile.png") stands for.
inline QString fileType(const QString& sampleName) {
    return kFileTypePrefix + sampleName;
}
inline bool isFileType(const QString& name) {
    return name.startsWith(kFileTypePrefix);
}
// The sample file name of a file type's picture; empty for any other name.
inline QString sampleOf(const QString& name) {
    return isFileType(name) ? name.mid(kFileTypePrefix.size()) : QString();
}

} // namespace PictureNames
