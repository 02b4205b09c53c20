// Serves a generated web site with nginx on 127.0.0.1 until the process is told to stop (SIGINT or
// SIGTERM), for scripts that drive the real application by hand. Prints the site's start address as
// the first line of its output.
//
// Usage: serve_site [--pages N] [--resources R] [--links L] [--bytes B]
#include "support/NginxServer.h"
#include "support/SiteGenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    // Nothing to do when the pipe is full: a stop is already on its way.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

int intArgument(const QStringList& args, const QString& name, int fallback, int low, int high) {
    const qsizetype at = args.indexOf(name);
    if (at < 0 || at + 1 >= args.size()) return fallback;
    bool ok = false;
    const int value = args.at(at + 1).toInt(&ok);
    return ok ? qBound(low, value, high) : fallback;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int pages = intArgument(args, QStringLiteral("--pages"), 2000, 1, 1000000);
    const int resources = intArgument(args, QStringLiteral("--resources"), 3, 0, 3);
    const int links = intArgument(args, QStringLiteral("--links"), 4, 0, 1000);
    const int bytes = intArgument(args, QStringLiteral("--bytes"), 4096, 8, 64 * 1024 * 1024);

    if (!NginxServer::isAvailable()) {
        std::fprintf(stderr, "serve_site: nginx is not installed\n");
        return 2;
    }
    QTemporaryDir siteDir(QDir::tempPath() + QStringLiteral("/hv-site-XXXXXX"));
    if (!siteDir.isValid()) {
        std::fprintf(stderr, "serve_site: no temporary folder\n");
        return 2;
    }
    const GeneratedSite site = SiteGenerator::write(siteDir.path(), pages, resources, links, bytes);

    // The server and the site folder go away with this process however it is stopped, so the signals
    // end the event loop instead of the process.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) {
        std::perror("serve_site: socketpair");
        return 2;
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    QSocketNotifier stop(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

    NginxServer server;
    if (!server.start(site.root)) {
        std::fprintf(stderr, "serve_site: %s\n", qPrintable(server.error()));
        return 1;
    }
    std::printf("%s\n", qPrintable(server.url(QStringLiteral("/index.html"))));
    std::fflush(stdout);
    std::fprintf(stderr, "serve_site: %d files, %lld bytes\n", int(site.files.size()),
                 static_cast<long long>(site.totalBytes));
    const int rc = app.exec();
    server.stop();
    return rc;
}
