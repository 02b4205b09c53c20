// Conversion of an older version's settings file and log folders into the current places.

#include "common/Failures.h"
#include "common/Texts.h"
#include "settings/AppSettings.h"
#include "settings/SafeFile.h"
#include "settings/SettingsStore.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kTag = QStringLiteral("[Main] Prefs_CopyOldFiles (method)");

bool lstatOf(const QString& path, struct stat& st) {
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool isRegularFile(const QString& path) {
    struct stat st;
    return lstatOf(path, st) && S_ISREG(st.st_mode);
}

bool isPresent(const QString& path) {
    struct stat st;
    return lstatOf(path, st);
}

// The folder beside the application may be shared with other users: its content is taken only when it
// is a real folder of this user that nobody else can write to.
bool isTrustedFolder(const QString& path) {
    struct stat st;
    if (!lstatOf(path, st) || !S_ISDIR(st.st_mode)) return false;
    if (QFileInfo(path).isHidden()) return false;
    if (st.st_uid != ::getuid() || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        qInfo().noquote() << kTag << "left alone, not owned by this user or writable by others:" << path;
        return false;
    }
    return true;
}

// The old files are in the system's own text encoding; line ends pass through as they are.
QByteArray toUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringConverter::System);
    if (!decoder.isValid()) return bytes;
    const QString text = decoder.decode(bytes);
    return text.toUtf8();
}

bool readAll(const QString& path, QByteArray& out, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1 (%2)").arg(path, file.errorString());
        return false;
    }
    out = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read %1 (%2)").arg(path, file.errorString());
        return false;
    }
    return true;
}

struct LogStep {
    const char* oldName;
    QString AppSettings::*target;
    double start; // the bar's value when the window opens at this step
};

} // namespace

void AppSettings::Prefs_CopyOldFiles() {
    SettingsStore::ProgressReporter& progress = SettingsStore::progress();
    bool shown = false;
    const auto show = [&](double start) {
        if (shown) return;
        progress.show();
        progress.setStatus(Multilingua::kUpdatingPreferences());
        progress.setValue(start);
        progress.setMaximum(4);
        shown = true;
    };
    // A failure to read or write one item is reported and leaves that item where it is for the next
    // start; the other items are still converted.
    const auto report = [&](const QString& what) { Log_Exception(kTag, SafeFile::ioFailure(what)); };
    const auto moveAside = [&](const QString& item) {
        if (Folder_Trash.isEmpty()) throw NilObjectException();
        const QString error = SafeFile::moveInto(item, Folder_Trash);
        if (!error.isEmpty()) report(error);
    };

    const auto closeWindow = [&] {
        if (shown) progress.close();
        shown = false;
    };

    try {
        const auto run = [&] {
            const SettingsStore::Folders folders = SettingsStore::folders();

            // The settings file, converted only while there is no current one.
            if (Folder_Prefs.isEmpty()) throw NilObjectException();
            const QString oldPrefs = folders.preferences + QStringLiteral("/Harvelon Preferences");
            const QString newPrefs = Folder_Prefs + QStringLiteral("/Preferences");
            if (!folders.preferences.isEmpty() && isRegularFile(oldPrefs) && !isPresent(newPrefs)) {
                show(0);
                QByteArray bytes;
                QString error;
                if (!readAll(oldPrefs, bytes, error)) {
                    report(error);
                } else if (error = SafeFile::writeAtomically(newPrefs, toUtf8(bytes)); !error.isEmpty()) {
                    report(error);
                } else {
                    moveAside(oldPrefs);
                }
                progress.setValue(1);
            }

            // The log folders beside the application.
            static const LogStep steps[] = {
                {"Connection Logs", &AppSettings::Folder_ConnectionLogs, 1},
                {"Contents Logs", &AppSettings::Folder_Contents, 2},
                {"Error Logs", &AppSettings::Folder_ErrorLogs, 3},
            };
            for (const LogStep& step : steps) {
                if (folders.applicationDir.isEmpty()) break;
                const QString oldFolder = folders.applicationDir + u'/' + QString::fromLatin1(step.oldName);
                if (!isTrustedFolder(oldFolder)) continue;
                show(step.start);
                bool allCopied = true;
                const QFileInfoList items = QDir(oldFolder).entryInfoList(
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
                for (const QFileInfo& item : items) {
                    // Links and anything but plain files are not read; they move with the folder.
                    if (!isRegularFile(item.filePath())) continue;
                    QByteArray bytes;
                    QString error;
                    if (!readAll(item.filePath(), bytes, error)) {
                        report(error);
                        allCopied = false;
                        continue;
                    }
                    const QString newFolder = this->*step.target;
                    if (newFolder.isEmpty()) throw NilObjectException();
                    const QString target = newFolder + u'/' + item.fileName();
                    if (isPresent(target) || item.isHidden()) continue; // never replace what is there
                    error = SafeFile::writeAtomically(target, toUtf8(bytes));
                    if (!error.isEmpty()) {
                        report(error);
                        allCopied = false;
                    }
                }
                if (allCopied) moveAside(oldFolder);
                progress.setValue(step.start + 1);
            }
        };
        guarded(kTag, [&] {
            try {
                run();
            } catch (const HvFailure&) {
                closeWindow(); // the window goes before the failure is reported
                throw;
            }
        });
    } catch (const std::exception&) {
        // The settings must still be loaded after this, whatever went wrong here.
        closeWindow();
        Log_Exception(kTag, QStringLiteral("Unexpected failure"));
    }
    closeWindow();
}
