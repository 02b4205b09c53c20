#include "settings/FileTypeNames.h"

#include "common/TextGrid.h"

namespace FileTypeIcons {

QString sampleFileName(const TextGrid& map, const QString& mime, const QString& name) {
    const QString segment = name.mid(name.lastIndexOf(u'/') + 1);
    const qsizetype query = segment.indexOf(u'?');
    const QString base = query < 0 ? segment : segment.left(query);
    // Without a dot the whole base counts as extension: "README" gives ".readme".
    QString ext = u'.' + base.mid(base.lastIndexOf(u'.') + 1).toLower();

    QString sample;
    if (base.isEmpty())
        sample = QStringLiteral("index.html");
    else if (base.compare(kFolderMarker, Qt::CaseInsensitive) == 0)
        sample = kFolderMarker;
    else
        sample = QStringLiteral("tempfile") + ext;

    // An empty base leaves "." too, so a matching row also replaces "index.html".
    if (ext == QStringLiteral(".") && !mime.isEmpty()) {
        for (int r = 1; r <= map.rowBound(); ++r) {
            if (map.colBound() < 3) break;
            if (map.at(r, 2).compare(mime, Qt::CaseInsensitive) == 0) {
                sample = QStringLiteral("tempfile") + map.at(r, 3);
                break;
            }
        }
    }
    return sample;
}

} // namespace FileTypeIcons
