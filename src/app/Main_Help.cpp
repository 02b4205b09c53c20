// The user guide and the news window.
#include "app/AppServices.h"
#include "core/Main.h"
#include "common/Failures.h"
#include "common/Texts.h"
#include "ui/info/Dlg_VersionHistory.h"
#include "ui/info/UserGuide.h"

#include <QCoreApplication>
#include <QUrl>

void Main::Help_Show() {
    guarded(QStringLiteral("[Main] Help_Show (method)"), [&] {
        const UserGuide::Manual manual = UserGuide::manualFor(Version::kLanguageCode());
        const QString guide = Help_GetManual(QStringLiteral("Documentation"), manual.folder, manual.file);
        if (!guide.isEmpty()) AppServices::openUrl(QUrl::fromLocalFile(guide));
    });
}

QString Main::Help_GetManual(const QString& folder, const QString& language, const QString& file) {
    QString found;
    guarded(QStringLiteral("[Main] Help_GetManual (method)"), [&] {
        found = UserGuide::findForExecutable(QCoreApplication::applicationDirPath(), Version::kLanguageCode(),
                                             folder, language, file);
    });
    return found;
}

void Main::ShowWhatsNew() {
    // This build's version, as the news page expects it.
    auto* window = new Dlg_VersionHistory(kStandardButtons::kWhatsNewBtn(), AppServices::kProductSKU, QString(),
                                          QStringLiteral("3.4.8"));
    window->ShowWindow();
}
