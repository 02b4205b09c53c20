#include "common/desktop/SystemOpener.h"

#include "common/EventDispatch.h"

#include <QDesktopServices>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>

namespace {
std::function<bool(const QUrl&)> g_opener;
} // namespace

void setSystemOpener(std::function<bool(const QUrl&)> opener) {
    g_opener = std::move(opener);
}

bool openWithSystem(const QUrl& url) {
    if (g_opener) return g_opener(url);
    // The desktop's opener is what the platform itself would run; started here, it gets an environment
    // of its own without the choice. Without it the platform opens the address as it can.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!qtEventDispatcherChosenHere() || opener.isEmpty() || !url.isValid() || url.isRelative())
        return QDesktopServices::openUrl(url);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_NO_GLIB"));
    QProcess process;
    process.setProgram(opener);
    // One argument, never read by a shell: the address cannot become options or commands.
    process.setArguments({QString::fromUtf8(url.toEncoded())});
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}
