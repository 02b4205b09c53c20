#pragma once
// Finding the user guide beside the application: the help pages of the running localization (or the
// English ones), else the localized manual in the documentation folder, else the English manual
// there or beside the application. The application's folder is the executable's own in the build
// folder, and the installed data folder in an install.

#include <QString>
#include <QStringList>

namespace UserGuide {

struct Manual {
    QString folder; // the language's folder in the documentation folder
    QString file;   // the manual's file name
};

// The manual of a language code (letter case ignored); a code without a row takes the English one.
Manual manualFor(const QString& languageCode);

// The guide found below appFolder, or "" when there is none. The help pages are looked up in the folder
// named after languageCode ("us" when that folder is missing, or when the code is not 2 or 3 letters);
// folder, language and file name the documentation folder, the language's folder and the manual. Names
// are tried as given, then in their composed and decomposed Unicode forms; symbolic links are followed.
QString find(const QString& appFolder, const QString& languageCode, const QString& folder,
             const QString& language, const QString& file);

// The folders that hold the application's own files, in the order Help searches them: the executable's
// folder (the build folder puts the guide there), then the data folder of an install
// (<prefix>/share/harvelon beside <prefix>/bin).
QStringList applicationFolders(const QString& executableFolder);

// The guide that find() gives for the first of applicationFolders() that holds one, or "".
QString findForExecutable(const QString& executableFolder, const QString& languageCode, const QString& folder,
                          const QString& language, const QString& file);

} // namespace UserGuide
