/*
 * Turns a MIME type and a name into an icon in steps: the settings' map gives a sample file name,
 * the sample name gives a pixmap per size, and a bundled SVG is drawn where the theme or the
 * toolbox returns a null pixmap. Folder and generic pixmaps are kept per size until the process
 * ends, so a later theme change does not reach a folder picture already kept.
 */
#include "settings/desktop/FileTypeIcons.h"

#include "common/Failures.h"
#include "common/TextGrid.h"
#include "common/desktop/qvToolboxDesktop.h"
#include "core/desktop/Pictures.h"
#include "settings/AppSettings.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

// The bundled pictures live in this static library; register them before the first use.
static void initSettingsResources() {
    // The static's initialiser runs once however often this is called. The function stands outside
    // the namespaces because Q_INIT_RESOURCE declares an external function and would not link from
    // inside one.
    static const bool done = [] {
        Q_INIT_RESOURCE(settings_icons);
        return true;
    }();
    Q_UNUSED(done)
}

namespace FileTypeIcons {

namespace {

QPixmap renderBundled(const QString& resource, int size) {
    initSettingsResources();
    QSvgRenderer renderer(resource);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without this the parts the SVG leaves uncovered
    // would show noise.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return QPixmap::fromImage(image);
}

QPixmap folderPixmap(int size) {
    static QHash<int, QPixmap> kept;
    if (const auto it = kept.constFind(size); it != kept.constEnd()) return *it;
    QPixmap pm = QIcon::fromTheme(QStringLiteral("folder")).pixmap(size, size);
    if (pm.isNull()) pm = renderBundled(QStringLiteral(":/settings/icons/folder.svg"), size);
    kept.insert(size, pm);
    return pm;
}

QPixmap pixmapFor(const QString& sampleName, int size) {
    // The folder marker is tested first, so it never reaches the toolbox as if it were a file
    // name.
    if (sampleName.compare(kFolderMarker, Qt::CaseInsensitive) == 0) return folderPixmap(size);
    // The toolbox keeps the icons per extension, and only for plausible extensions, so names taken
    // from crawled pages cannot grow its cache without end. No sample file is needed: the icon
    // follows from the name.
    const QPixmap pm = qvToolbox::File_GetIconFromDatabase(sampleName, size, 0, false, QString());
    return pm.isNull() ? genericPixmap(size) : pm;
}

} // namespace

QIcon iconForSample(const QString& sampleName) {
    QIcon icon;
    icon.addPixmap(pixmapFor(sampleName, 16));
    icon.addPixmap(pixmapFor(sampleName, 32));
    return icon;
}

QPixmap genericPixmap(int size) {
    static QHash<int, QPixmap> kept;
    if (const auto it = kept.constFind(size); it != kept.constEnd()) return *it;
    const QPixmap pm = renderBundled(QStringLiteral(":/settings/icons/generic-file.svg"), size);
    kept.insert(size, pm);
    return pm;
}

} // namespace FileTypeIcons

QIcon FileTypeIcons::Map_SetIcon(AppSettings& settings, const QString& mime, const QString& nameOrUrl,
                                 qint64 a, qint64 b, qint64 c) {
    Q_UNUSED(b)
    Q_UNUSED(c)
    QIcon result;
    settings.guarded(QStringLiteral("[Main] Map_SetIcon (method)"), [&] {
        // This returns before the map and Folder_Icons are looked at, so the OK picture does not
        // depend on either.
        if (a == 2) {
            result = IconOK();
            return;
        }
        const QString sample = FileTypeIcons::sampleFileName(settings.etx_map, mime, nameOrUrl);
        if (settings.Folder_Icons.isEmpty()) throw NilObjectException();
        result = FileTypeIcons::iconForSample(sample);
    });
    return result;
}
