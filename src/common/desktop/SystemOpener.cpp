#include "common/desktop/SystemOpener.h"

#include "common/EventDispatch.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>

namespace {
std::function<bool(const QUrl&)> g_opener;
// The desktop's opener may stay until the program it started ends; an end after this long is that
// program's, not a failure to open.
constexpr qint64 kOpenerVerdictMs = 15000;

// The desktop's opener for url. Started here, it gets an environment of its own without the process's
// dispatcher choice, and one argument, never read by a shell: the address cannot become options or
// commands.
void prepareOpener(QProcess& process, const QString& opener, const QUrl& url) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (qtEventDispatcherChosenHere()) environment.remove(QStringLiteral("QT_NO_GLIB"));
    process.setProgram(opener);
    process.setArguments({QString::fromUtf8(url.toEncoded())});
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
}
} // namespace

void setSystemOpener(std::function<bool(const QUrl&)> opener) {
    g_opener = std::move(opener);
}

bool openWithSystem(const QUrl& url) {
    if (g_opener) return g_opener(url);
    // The desktop's opener is what the platform itself would run. Without it the platform opens the
    // address as it can.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!qtEventDispatcherChosenHere() || opener.isEmpty() || !url.isValid() || url.isRelative())
        return QDesktopServices::openUrl(url);
    QProcess process;
    prepareOpener(process, opener, url);
    return process.startDetached();
}

void openWithSystem(const QUrl& url, std::function<void()> failed) {
    if (g_opener) {
        if (!g_opener(url) && failed) failed();
        return;
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty() || !url.isValid() || url.isRelative()) {
        if (!QDesktopServices::openUrl(url) && failed) failed();
        return;
    }
    // Watched until it ends, so that its failure is known. Nothing of it is read: the program it starts
    // must never write into a pipe that goes away with this process.
    auto* process = new QProcess(QCoreApplication::instance());
    prepareOpener(*process, opener, url);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, failed](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart) return;
                         if (failed) failed();
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed, clock](int code, QProcess::ExitStatus status) {
                         if ((status != QProcess::NormalExit || code != 0) &&
                             clock->elapsed() < kOpenerVerdictMs && failed)
                             failed();
                         process->deleteLater();
                     });
    process->start();
}
