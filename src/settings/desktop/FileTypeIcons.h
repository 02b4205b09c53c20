#pragma once
// Icons of file types for the queue list and the preferences' file-type list. The system's icon theme
// is asked through the MIME database by extension; where it has nothing (as on a bare system), a
// bundled generic icon stands in.

#include "settings/FileTypeNames.h"

#include <QIcon>
#include <QPixmap>
#include <QString>

class AppSettings;

namespace FileTypeIcons {

// The icon of a kind of file, by MIME type or an address or file name, over the settings' file-type map:
// a = 2 answers the "OK" picture; b and c (the sizes once asked for) are not used, both sizes come. A
// failure of a logged kind goes to the settings' error log and answers no icon.
QIcon Map_SetIcon(AppSettings& settings, const QString& mime, const QString& nameOrUrl, qint64 a, qint64 b,
                  qint64 c);

// The icon of the sample file at 16 and 32 pixels, from the toolbox's icon cache; the bundled generic
// icon where the system has none.
QIcon iconForSample(const QString& sampleName);

// The bundled generic file icon at size pixels.
QPixmap genericPixmap(int size);

} // namespace FileTypeIcons
