#pragma once
// What the settings store needs from outside itself, behind small replaceable pieces: the special
// folders of the user, the credential store of the proxy password and the progress window of the
// migration. The application shell installs the window at start-up; tests install fakes and
// temporary folders.

#include "settings/CredentialStore.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace SettingsStore {

// The user's special folders and the folder that holds the application.
struct Folders {
    QString preferences;    // user preferences (settings tree)
    QString appData;        // application data (support tree)
    QString documents;      // documents (where an older version kept the support tree)
    QString applicationDir; // folder holding the executable (an older version kept logs beside it)
};

// The folders in use: the installed override, or the system's own.
Folders folders();
// Replaces the folders (tests); std::nullopt returns to the system's own.
void setFolders(std::optional<Folders> folders);

// The store of the proxy password. Until one is installed, the system's Secret Service store is used.
// Replacing the store ends the one before (see its own rules for requests still in progress).
CredentialStore& credentials();
void setCredentialStore(std::shared_ptr<CredentialStore> store);

// Told when the credential store could not keep a proxy password the user gave; the password is then
// kept in memory until the application quits. The settings tell it at most once per run. The
// application shell puts an alert here; the default tells nobody.
void setPasswordNotKeptNotice(std::function<void()> notice);
void passwordNotKept();

// Progress shown while an older version's files are converted. The default shows nothing.
class ProgressReporter {
public:
    virtual ~ProgressReporter() = default;
    virtual void show() {}
    virtual void setStatus(const QString& text) { Q_UNUSED(text) }
    virtual void setMaximum(int maximum) { Q_UNUSED(maximum) }
    // Sets the bar and redraws it at once: the migration runs before the event loop does.
    virtual void setValue(double value) { Q_UNUSED(value) }
    virtual void close() {}
};
ProgressReporter& progress();
void setProgressReporter(std::shared_ptr<ProgressReporter> reporter);

} // namespace SettingsStore
