#pragma once
// Icons of file types for the queue list and the preferences' file-type list. The system's icon theme
// is asked through the MIME database by extension; where it has nothing (as on a bare system), a
// bundled generic icon stands in.

#include "settings/FileTypeNames.h"

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace FileTypeIcons {

// The icon of the sample file at 16 and 32 pixels, from the toolbox's icon cache; the bundled generic
// icon where the system has none.
QIcon iconForSample(const QString& sampleName);

// The bundled generic file icon at size pixels.
QPixmap genericPixmap(int size);

} // namespace FileTypeIcons
