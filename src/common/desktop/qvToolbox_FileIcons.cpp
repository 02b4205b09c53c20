#include "common/desktop/qvToolboxDesktop.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QStyle>

namespace qvToolbox {
namespace {

// Icons by type from the desktop's icon theme; a plain file icon of the style where the theme has none
// (no theme at all on a bare system).
class DesktopIconProvider : public FileIconProvider {
public:
    QPixmap icon(const QString& path, int width, qint64 flags) override {
        Q_UNUSED(flags)
        const QMimeType mime =
            m_mimes.mimeTypeForFile(QFileInfo(path).fileName(), QMimeDatabase::MatchExtension);
        QIcon icon = QIcon::fromTheme(mime.iconName());
        if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
        if (icon.isNull() && QApplication::style())
            icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
        return icon.isNull() ? QPixmap() : icon.pixmap(width, width);
    }

private:
    QMimeDatabase m_mimes;
};

FileIconProvider*& iconProviderOverride() {
    static FileIconProvider* p = nullptr;
    return p;
}

FileIconProvider& iconProvider() {
    static DesktopIconProvider desktop;
    return iconProviderOverride() ? *iconProviderOverride() : desktop;
}

// Extensions come from crawled addresses: only short, plain ones get an entry of their own, so that odd
// names cannot grow the cache without bound.
bool extensionLike(const QString& ext) {
    if (ext.isEmpty() || ext.size() > 16) return false;
    for (const QChar c : ext) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '+' || u == '-';
        if (!ok) return false;
    }
    return true;
}

// One plain component of a folder: no separators, no way up or out, not too long for the file system.
bool plainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(0)) && name.toUtf8().size() <= 255;
}

void savePicture(const QPixmap& picture, const QString& fileName, const QString& workFolder) {
    const QString pngName = fileName + QStringLiteral(".png");
    if (workFolder.isEmpty() || !plainFileName(pngName) || !QFileInfo(workFolder).isDir()) return;
    // Written beside and renamed into place: an existing link at the name is replaced, never followed.
    QSaveFile out(QDir(workFolder).filePath(pngName));
    if (out.open(QIODevice::WriteOnly) && picture.save(&out, "PNG")) out.commit();
}

} // namespace

void setFileIconProvider(FileIconProvider* provider) {
    iconProviderOverride() = provider;
}

QHash<QString, QPixmap>& Icon_DataBase() {
    static QHash<QString, QPixmap> db;
    return db;
}

QPixmap File_GetIconFromDatabase(const QString& path, int width, qint64 flags, bool savePng,
                                 const QString& workFolder) {
    if (path.isEmpty()) return {};
    const QString fileName = QFileInfo(path).fileName();
    const QString widthText = QString::number(width);
    QHash<QString, QPixmap>& db = Icon_DataBase();

    if (!fileName.contains(QLatin1Char('.'))) {
        // A name without an extension may still be a known name ("Makefile"): asked afresh each time.
        const QPixmap picture = iconProvider().icon(path, width, flags);
        if (picture.isNull()) return {};
        if (savePng) savePicture(picture, fileName, workFolder);
        db.insert(QLatin1Char('_') + widthText, picture);
        return picture;
    }

    const QString ext = File_GetExtension(fileName);
    const bool ownEntry = extensionLike(ext);
    const QString key =
        (ownEntry ? QLatin1Char('.') + ext : QStringLiteral(".*")) + QLatin1Char('_') + widthText;
    auto hit = db.constFind(key);
    if (hit != db.constEnd()) {
        if (savePng) savePicture(*hit, fileName, workFolder);
        return *hit;
    }
    // Odd extensions share the icon of an unknown type.
    const QPixmap picture = iconProvider().icon(ownEntry ? path : QStringLiteral("file"), width, flags);
    if (picture.isNull()) return {};
    if (savePng) savePicture(picture, fileName, workFolder);
    db.insert(key, picture);
    return picture;
}

} // namespace qvToolbox
