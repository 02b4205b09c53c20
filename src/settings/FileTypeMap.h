#pragma once
// The file-type map's extension column ends the names of saved files. A settings file someone handed
// over, or a row typed into the map, may hold anything there: appended to a name, it must stay the end
// of that one name.

#include <QString>

namespace FileTypeMap {

// ext without path separators, ":" and control characters, every run of dots made one dot: it can
// neither add a folder to a name nor climb out of one. A clean extension comes back unchanged.
QString cleanExtension(const QString& ext);

} // namespace FileTypeMap
