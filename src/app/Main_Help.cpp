// The user guide and the news window.
#include "app/AppServices.h"
#include "app/HelpGuide.h"
#include "app/Main.h"
#include "common/Failures.h"
#include "common/Texts.h"
#include "common/desktop/qvToolboxDesktop.h"
#include "ui/info/Dlg_VersionHistory.h"
#include "ui/info/UserGuide.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>

void HelpGuide::open(const QString& path) {
    // The path is captured by value, so the callback has its own copy even if it runs after this
    // method has returned.
    AppServices::openUrl(QUrl::fromLocalFile(path), [path] {
        qvToolbox::Interface_ShowAlert(
            qvToolbox::kAlertIconCaution, GenericStrings::kCaution(),
            QStringLiteral("The user guide could not be opened."),
            QStringLiteral("No program on this system opened it. You can open it in your web browser; it "
                           "is here:\n%1")
                .arg(QDir::toNativeSeparators(path)),
            kStandardButtons::kOkBtn(), QString(), QString(), false, false, nullptr, false);
    });
}

void Main::Help_Show() {
    guarded(QStringLiteral("[Main] Help_Show (method)"), [&] {
        const UserGuide::Manual manual = UserGuide::manualFor(Version::kLanguageCode());
        // The language code picks the manual's folder and file, and Help_GetManual turns them into
        // a full path. An empty result opens nothing and shows no message.
        const QString guide = Help_GetManual(QStringLiteral("Documentation"), manual.folder, manual.file);
        if (!guide.isEmpty()) HelpGuide::open(guide);
    });
}

QString Main::Help_GetManual(const QString& folder, const QString& language, const QString& file) {
    // Declared outside the lambda so that the caller gets an empty string, which Help_Show tests
    // for, whenever guarded returns before the assignment was made.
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
