#include "settings/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace SafeFile {

QString writeAtomically(const QString& path, const QByteArray& bytes) {
    const auto failure = [&path](const QString& why) {
        return QStringLiteral("cannot write %1 (%2)").arg(path, why);
    };
    QSaveFile file(path);
    // Unbuffered: a buffered save reports success after a short write on a full disk (the buffer is
    // flushed inside commit, which then renames a truncated file into place).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return failure(file.errorString());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0) {
            const QString error = file.errorString();
            file.cancelWriting();
            return failure(error);
        }
        written += n;
    }
    if (!file.commit()) return failure(file.errorString());
    return {};
}

namespace {

QString freeName(const QString& folder, const QString& name) {
    QString candidate = name;
    for (int n = 2;
         QFileInfo(folder + '/' + candidate).exists() || QFileInfo(folder + '/' + candidate).isSymLink(); ++n)
        candidate = QStringLiteral("%1 %2").arg(name).arg(n);
    return candidate;
}

// Copies a file or a whole folder; links are copied as links, never followed.
bool copyTree(const QString& source, const QString& target) {
    const QFileInfo info(source);
    if (info.isSymLink()) return QFile::link(info.symLinkTarget(), target);
    if (!info.isDir()) return QFile::copy(source, target);
    if (!QDir().mkdir(target)) return false;
    const QDir dir(source);
    for (const QFileInfo& child :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!copyTree(child.filePath(), target + '/' + child.fileName())) return false;
    return true;
}

bool removeTree(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) return QDir(path).removeRecursively();
    return QFile::remove(path);
}

} // namespace

QString moveInto(const QString& source, const QString& folder) {
    const QString name = QFileInfo(source).fileName();
    const QString target = folder + '/' + freeName(folder, name);
    if (QDir().rename(source, target)) return {};
    // A rename fails across file systems: copy, and remove the original only once the copy is whole.
    if (!copyTree(source, target)) {
        removeTree(target);
        return QStringLiteral("cannot move %1 into %2").arg(source, folder);
    }
    if (!removeTree(source))
        return QStringLiteral("copied %1 into %2 but cannot remove it").arg(source, folder);
    return {};
}

QString ioFailure(const QString& what) {
    return QStringLiteral("I/O Exception: ") + what;
}

} // namespace SafeFile
