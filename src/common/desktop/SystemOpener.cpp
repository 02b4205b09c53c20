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

void openWithSystem(const QUrl& url, std::function<void()> failed) {
    const auto fail = [&failed] {
        if (failed) failed();
    };
    if (g_opener) {
        if (!g_opener(url)) fail();
        return;
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty() || !url.isValid() || url.isRelative()) {
        if (!QDesktopServices::openUrl(url)) fail();
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (qtEventDispatcherChosenHere()) environment.remove(QStringLiteral("QT_NO_GLIB"));
    // Watched until it ends, so that its failure is known. Nothing of it is read: the program it starts
    // must never write into a pipe that goes away with this process.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener);
    // One argument, never read by a shell: the address cannot become options or commands.
    process->setArguments({QString::fromUtf8(url.toEncoded())});
    process->setProcessEnvironment(environment);
    process->setStandardInputFile(QProcess::nullDevice());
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
