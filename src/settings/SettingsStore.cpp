/*
 * Four file-level variables hold the replaceable pieces; a setter overwrites one, and its reader
 * falls back when it is empty. The fallbacks differ: folders are asked of Qt again on every call,
 * the credential store is built on first use and then kept, and progress and the notice do
 * nothing.
 */
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace SettingsStore {

namespace {
std::optional<Folders> g_folders;
std::shared_ptr<CredentialStore> g_credentials;
std::shared_ptr<ProgressReporter> g_progress;
std::function<void()> g_passwordNotKept;
} // namespace

Folders folders() {
    if (g_folders) return *g_folders;
    Folders f;
    f.preferences = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    f.appData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    f.documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    f.applicationDir = QCoreApplication::applicationDirPath();
    return f;
}

void setFolders(std::optional<Folders> folders) {
    g_folders = std::move(folders);
}

CredentialStore& credentials() {
    // After a null store is set, the next call builds the system store again. Don't keep the
    // returned reference across a replacement.
    if (!g_credentials) g_credentials = makeSystemCredentialStore();
    return *g_credentials;
}

void setCredentialStore(std::shared_ptr<CredentialStore> store) {
    g_credentials = std::move(store);
}

void setPasswordNotKeptNotice(std::function<void()> notice) {
    g_passwordNotKept = std::move(notice);
}

void passwordNotKept() {
    if (g_passwordNotKept) g_passwordNotKept();
}

ProgressReporter& progress() {
    static ProgressReporter silent;
    return g_progress ? *g_progress : silent;
}

void setProgressReporter(std::shared_ptr<ProgressReporter> reporter) {
    g_progress = std::move(reporter);
}

} // namespace SettingsStore
