#include "ui/info/UserGuide.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

struct Row {
    const char* code;
    const char* folder;
    const char* file;
};

// Language code -> guide folder and file. "Français", "Español" and "Русский" are held decomposed.
const Row kManuals[] = {
    {"US", "English", "User Guide.rtfd"},
    {"FR", "Franc\u0327ais", "Manuel.rtfd"},
    {"DE", "Deutsch", "Benutzerhandbuch.rtfd"},
    {"ES", "Espan\u0303ol", "Manual del usuario.rtfd"},
    {"IT", "Italiano", "Manuale.rtfd"},
    {"NL", "Nederlands", "Gebruikershandleiding.rtfd"},
    {"BR", "Portugu\u00eas", "Guia do Usu\u00e1rio.rtfd"},
    {"SE", "Svenska", "Handbok.rtfd"},
    {"JP", "\u65e5\u672c\u8a9e", "\u30e6\u30fc\u30b6\u30fc\u30ac\u30a4\u30c9.pdf"},
    {"RU", "\u0420\u0443\u0441\u0441\u043a\u0438\u0438\u0306",
     "\u0420\u0443\u043a\u043e\u0432\u043e\u0434\u0441\u0442\u0432\u043e "
     "\u043f\u043e\u043b\u044c\u0437\u043e\u0432\u0430\u0442\u0435\u043b\u044f.rtfd"},
    {"CN", "\u4e2d\u6587\u7b80\u4f53", "\u7528\u6237\u6307\u5357.rtfd"},
};

const QString kEnglishManual = QStringLiteral("User Guide.rtfd");

// The child of folder with that name as it lies on disk (the name as held, then composed, then
// decomposed), or "" when none exists.
QString child(const QString& folder, const QString& name) {
    if (folder.isEmpty() || name.isEmpty()) return {};
    for (const QString& form : {name, name.normalized(QString::NormalizationForm_C),
                                name.normalized(QString::NormalizationForm_D)}) {
        const QString path = QDir(folder).filePath(form);
        if (QFileInfo::exists(path)) return path;
    }
    return {};
}

QString path(const QString& start, std::initializer_list<QString> names) {
    QString at = start;
    for (const QString& name : names) {
        at = child(at, name);
        if (at.isEmpty()) return {};
    }
    return at;
}

} // namespace

namespace UserGuide {

Manual manualFor(const QString& languageCode) {
    const Row* row = &kManuals[0];
    for (const Row& m : kManuals)
        if (languageCode.compare(QLatin1String(m.code), Qt::CaseInsensitive) == 0) row = &m;
    return {QString::fromUtf8(row->folder), QString::fromUtf8(row->file)};
}

QString find(const QString& appFolder, const QString& languageCode, const QString& folder,
             const QString& language, const QString& file) {
    // 1. Help pages in the language's own folder, or the English ones when that folder is missing. The
    // code comes from a translation: only a plain code of letters may name a folder.
    static const QRegularExpression plainCode(QStringLiteral("^[A-Za-z]{2,3}$"));
    if (const QString help = path(appFolder, {QStringLiteral("Components"), QStringLiteral("Help")});
        !help.isEmpty()) {
        QString lang = plainCode.match(languageCode).hasMatch() ? child(help, languageCode) : QString();
        if (lang.isEmpty()) lang = child(help, QStringLiteral("us"));
        const QString page = path(lang, {QStringLiteral("html"), QStringLiteral("index.html")});
        if (!page.isEmpty()) return page;
    }
    // 2. The localized manual.
    if (const QString p = path(appFolder, {folder, language, file}); !p.isEmpty()) return p;
    // 3. A manual at the top of the documentation folder.
    if (const QString p = path(appFolder, {folder, file}); !p.isEmpty()) return p;
    if (const QString p = path(appFolder, {folder, kEnglishManual}); !p.isEmpty()) return p;
    // 4. A manual beside the application.
    if (const QString p = child(appFolder, file); !p.isEmpty()) return p;
    return child(appFolder, kEnglishManual);
}

QStringList applicationFolders(const QString& executableFolder) {
    if (executableFolder.isEmpty()) return {};
    return {executableFolder, QDir::cleanPath(executableFolder + QStringLiteral("/../share/harvelon"))};
}

QString findForExecutable(const QString& executableFolder, const QString& languageCode, const QString& folder,
                          const QString& language, const QString& file) {
    for (const QString& appFolder : applicationFolders(executableFolder))
        if (const QString found = find(appFolder, languageCode, folder, language, file); !found.isEmpty())
            return found;
    return {};
}

} // namespace UserGuide
