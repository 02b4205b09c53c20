// The user guide and the news window.
#include "app/AppServices.h"
#include "app/core/Main.h"
#include "common/Failures.h"
#include "common/Texts.h"
#include "common/qvToolbox.h"
#include "ui/info/Dlg_VersionHistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

struct Manual {
    const char* code;
    const char* folder;
    const char* file;
};

// Language code -> guide folder and file; a code without a row takes the English guide.
const Manual kManuals[] = {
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

bool exists(const QString& path) {
    return QFileInfo::exists(path);
}

QString child(const QString& folder, const QString& name) {
    return QDir(folder).filePath(name);
}

} // namespace

void Main::Help_Show() {
    guarded(QStringLiteral("[Main] Help_Show (method)"), [&] {
        const QString code = Version::kLanguageCode();
        const Manual* row = &kManuals[0];
        for (const Manual& m : kManuals)
            if (code.compare(QLatin1String(m.code), Qt::CaseInsensitive) == 0) row = &m;
        const QString guide = Help_GetManual(QStringLiteral("Documentation"), QString::fromUtf8(row->folder),
                                             QString::fromUtf8(row->file));
        if (!guide.isEmpty()) AppServices::openUrl(QUrl::fromLocalFile(guide));
    });
}

QString Main::Help_GetManual(const QString& folder, const QString& language, const QString& file) {
    QString found;
    guarded(QStringLiteral("[Main] Help_GetManual (method)"), [&] {
        const QString appFolder = QCoreApplication::applicationDirPath();
        // Help pages in the language's own folder, or the English ones when that folder is missing.
        const QString help = child(child(appFolder, QStringLiteral("Components")), QStringLiteral("Help"));
        if (exists(help)) {
            QString lang = child(help, Version::kLanguageCode());
            if (!exists(lang)) lang = child(help, QStringLiteral("us"));
            const QString page = child(child(lang, QStringLiteral("html")), QStringLiteral("index.html"));
            if (exists(page)) {
                found = page;
                return;
            }
        }
        const QString docs = child(appFolder, folder);
        for (const QString& candidate :
             {child(child(docs, language), file), child(docs, file), child(docs, kEnglishManual),
              child(appFolder, file), child(appFolder, kEnglishManual)}) {
            if (exists(candidate)) {
                found = candidate;
                return;
            }
        }
    });
    return found;
}

void Main::ShowWhatsNew() {
    auto* window = new Dlg_VersionHistory(kStandardButtons::kWhatsNewBtn(), AppServices::kProductSKU,
                                          QString(), qvToolbox::Application_ShortVersion());
    window->show();
}
