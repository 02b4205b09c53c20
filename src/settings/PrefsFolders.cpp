// The preferences folder and the support tree, made sure of at every start.

#include "common/Failures.h"
#include "settings/AppSettings.h"
#include "settings/SafeFile.h"
#include "settings/SettingsStore.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

const QString kTag = QStringLiteral("[Main] Prefs_CreateFolders (method)");

// Problems met while the folders are made. Most of them happen before the error log's folder exists,
// so they are written out once the whole run is over.
QStringList& problems() {
    static QStringList p;
    return p;
}

bool exists(const QString& path) {
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

// Folders are made with the user's usual access (mode 0777 less the umask) unless told otherwise.
void makeFolder(const QString& path, mode_t mode = 0777) {
    if (::mkdir(QFile::encodeName(path).constData(), mode) != 0)
        problems() << QStringLiteral("cannot create folder %1 (%2)")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

// Forms the child, resolving a link that stands in its place, and creates it as a folder when nothing
// of that name is there. A folder's locked attribute has no counterpart here. A private folder (a mode
// narrower than the usual one) that an earlier version left open to others is closed again.
QString ensure(const QString& parent, const QString& name, mode_t mode = 0777) {
    if (parent.isEmpty()) throw NilObjectException();
    QString path = parent + u'/' + name;
    const QFileInfo info(path);
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty()) path = info.canonicalFilePath();
    if (!exists(path)) {
        makeFolder(path, mode);
    } else if (!QFileInfo(path).isDir()) {
        problems() << QStringLiteral("%1 is not a folder").arg(path);
    } else if (mode != 0777) {
        struct stat st {};
        const QByteArray native = QFile::encodeName(path);
        if (::stat(native.constData(), &st) == 0 && (st.st_mode & 07777 & ~mode) != 0 &&
            ::chmod(native.constData(), mode) != 0)
            problems() << QStringLiteral("cannot restrict folder %1 (%2)")
                              .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    return path;
}

// The special folders themselves may be missing on a fresh account.
void ensureSpecialFolder(const QString& path) {
    if (!path.isEmpty() && !QFileInfo(path).isDir() && !QDir().mkpath(path))
        problems() << QStringLiteral("cannot create folder %1").arg(path);
}

} // namespace

QString AppSettings::Prefs_GetAppSupportFolder() {
    const SettingsStore::Folders f = SettingsStore::folders();
    if (!f.documents.isEmpty() && !f.appData.isEmpty()) {
        ensureSpecialFolder(f.appData);
        const QString oldMaker = f.documents + QStringLiteral("/Quorvix");
        const QString newMaker = f.appData + QStringLiteral("/Quorvix");
        if (!exists(newMaker)) makeFolder(newMaker);
        if (QFileInfo(oldMaker).isDir() && QFileInfo(newMaker).isDir()) {
            // An earlier version kept the support tree among the documents: move it, never merge it.
            const QString oldTree = oldMaker + QStringLiteral("/Harvelon");
            const QString newTree = newMaker + QStringLiteral("/Harvelon");
            if (QFileInfo(oldTree).isDir() && !exists(newTree)) {
                const QString error = SafeFile::moveInto(oldTree, newMaker);
                if (!error.isEmpty()) problems() << error;
            }
        }
    }
    return f.appData;
}

void AppSettings::Prefs_CreateFolders() {
    problems().clear();
    guarded(kTag, [&] {
        const SettingsStore::Folders f = SettingsStore::folders();
        if (f.preferences.isEmpty()) throw NilObjectException();
        ensureSpecialFolder(f.preferences);
        Folder_Prefs = ensure(f.preferences, QStringLiteral("Quorvix"));
        Folder_Prefs = ensure(Folder_Prefs, QStringLiteral("Harvelon"));

        QString base = Prefs_GetAppSupportFolder();
        if (base.isEmpty()) base = SettingsStore::folders().appData;
        if (base.isEmpty()) throw NilObjectException();
        ensureSpecialFolder(base);
        base = ensure(base, QStringLiteral("Quorvix"));
        base = ensure(base, QStringLiteral("Harvelon"));

        // The crawl logs record the sites visited, their cookies and the addresses harvested from them, the
        // temporary files hold bodies on their way to the contents log, and the error logs name the local
        // paths of downloaded pages: nobody but the user may read them.
        constexpr mode_t kPrivate = 0700;
        Folder_ConnectionLogs = ensure(base, QStringLiteral("Connection Logs"), kPrivate);
        Folder_Cookies = ensure(base, QStringLiteral("Cookies"), kPrivate);
        Folder_Contents = ensure(base, QStringLiteral("Contents"), kPrivate);
        Folder_Links = ensure(base, QStringLiteral("Links"), kPrivate);
        Folder_Emails = ensure(base, QStringLiteral("E-mail addresses"), kPrivate);
        Folder_TemporaryFiles = ensure(base, QStringLiteral("Temporary Files"), kPrivate);
        Folder_Icons = ensure(base, QStringLiteral("Icons"));
        Folder_ErrorLogs = ensure(base, QStringLiteral("Error Logs"), kPrivate);
        Folder_Trash = ensure(base, QStringLiteral("Old files"));
    });
    // A folder that is missing now makes logs, e-mails or settings go unwritten later: say so.
    for (const QString& p : std::as_const(problems())) {
        qWarning().noquote() << kTag << p;
        Log_Exception(kTag, SafeFile::ioFailure(p));
    }
    problems().clear();
}
