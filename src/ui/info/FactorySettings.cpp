#include "ui/info/FactorySettings.h"

#include "app/Main.h"
#include "ui/preferences/Dlg_Prefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace FactorySettings {

bool Restore() {
    Main* app = App();
    if (!app || app->Folder_Prefs.isEmpty()) return false;
    const QString file = QDir(app->Folder_Prefs).filePath(QStringLiteral("Preferences"));
    if (!QFileInfo::exists(file) || !QFile::remove(file)) return false;

    // Loading without a file sets every setting to its default and writes the first-run file; the
    // lists, the history and the review state are not settings and stay as they are.
    const TextGrid skipList = app->Prefs_URL_Skip;
    app->Prefs_Load();
    app->Prefs_URL_Skip = skipList;
    app->Prefs_ForgetProxyPassword(); // the proxy settings are reset, its stored password with them
    app->Prefs_Save();
    // An open preferences window shows the reset values (its Cancel no longer brings the old ones back).
    Dlg_Prefs::ReloadOpenWindow();
    return true;
}

} // namespace FactorySettings
