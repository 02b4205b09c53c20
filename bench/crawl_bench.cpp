// Whole-crawl benchmark: generates a site, serves it with nginx on 127.0.0.1, crawls it headless with the
// program's own crawl and then with wget2 on the same site, and prints pages per second, megabytes per
// second and peak memory of both, with the ratios.
//
//   crawl_bench [--pages N] [--resources 0..3] [--connections 1..15]
//
// Not part of the tests: scripts/bench runs it.

#include "app/core/Main.h"
#include "crawler/controller/CrawlController.h"
#include "crawler/controller/CrawlView.h"
#include "crawler/worker/HTTP_Socket.h"
#include "app/Startup.h"
#include "ui/main_window/Dlg_Harvelon.h"

#include <QComboBox>
#include <functional>

// The site generator and the server fixture are shared with the end-to-end tests.
#include "support/NginxServer.h"
#include "support/SiteGenerator.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <QProcess>

#include <cstdio>
#include <memory>

#include <sys/resource.h>

namespace {

// A window that shows nothing.
class HeadlessView : public CrawlView {
public:
    QString address;
    QString addressText() const override { return address; }
    void setAddressText(const QString& text) override { address = text; }
    void focusAddress() override {}
    void selectAddressText(int, int) override {}
    void setAddressEnabled(bool) override {}
    void setAddressRows(const QStringList&) override {}
    QString windowTitle() const override { return address; }
    QString labelText(Label) const override { return {}; }
    void setLabelText(Label, const QString&) override {}
    void setCanvasPicture(Canvas, const QIcon&) override {}
    void setToolEnabled(Tool, bool) override {}
    void setDumpCaption(const QString&) override {}
    void setAuthEnabled(bool) override {}
    void setProgressVisible(bool) override {}
    double progressValue() const override { return m_progress; }
    void setProgressValue(double value) override { m_progress = value; }
    void setProgressMaximum(int) override {}
    void selectQueueRow(int) override {}
    void updateMenus() override {}
    void beep() override {}
    void requestAttention() override {}
    bool isCommandKeyDown() const override { return false; }
    void openFolder(const QString&) override {}

private:
    double m_progress = 0;
};

struct RunResult {
    double seconds = 0;
    qint64 files = 0;
    qint64 bytes = 0;
    long peakKb = 0;
    double loopCpuSeconds = -1; // CPU time of the event-loop thread during the crawl
    bool ok = false;
};

// CPU time (user and system) the calling thread has used so far, in seconds.
double threadCpuSeconds() {
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) != 0) return 0;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

qint64 countFiles(const QString& folder, qint64* bytes = nullptr) {
    qint64 n = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
        if (bytes) *bytes += it.fileInfo().size();
    }
    return n;
}

// Peak resident memory of a process in kilobytes, from its status file (0 when it cannot be read).
long peakKbOf(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The crawl settings of both runs of our own: the whole site, plain GET for every file as the peer does,
// the site's hierarchy, no logs.
void useBenchSettings(const QString& downloads, int connections) {
    Main& m = *App();
    // The support folders (icons, logs) as the application has them once it has started.
    m.Prefs_CreateFolders();
    m.Map_Init();
    m.Prefs_Download_Path = downloads;
    m.Prefs_Connections = connections;
    m.Prefs_TimeOut = 30;
    m.Prefs_Bandwidth = 250;
    m.Prefs_DephLevel = 0;
    m.Prefs_ExtractLinks = 1;
    // Plain GET for every file, as the peer does.
    m.Prefs_FileHandling = 0;
    m.Prefs_RebuildHierarchy = 1;
    m.Prefs_LogTransactions = 0;
    m.Activated = true;
}

// Waits for the crawl to end while sampling how many workers are on a run, and measures it.
RunResult measureCrawl(CrawlController& crawl, const QString& downloads, const std::function<void()>& start) {
    RunResult result;
    const double cpuBefore = threadCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (crawl.State() == CrawlState::Idle) loop.quit();
        if (qEnvironmentVariableIsSet("HV_BENCH_TRACE")) {
            int busy = 0;
            for (HTTP_Socket* w : crawl.HTTPSocket)
                if (w && w->isConnected) ++busy;
            std::printf("t=%.2f busy=%d rows=%d done=%d pending=%d\n", double(clock.elapsed()) / 1000.0, busy,
                        crawl.model()->count(), crawl.model()->doneCount(), crawl.model()->pendingCount());
        }
    });
    poll.start(20);
    if (crawl.State() != CrawlState::Idle) loop.exec();
    result.seconds = double(clock.nsecsElapsed()) / 1e9;
    result.loopCpuSeconds = threadCpuSeconds() - cpuBefore;
    result.files = countFiles(downloads, &result.bytes);
    result.peakKb = peakKbOf(QCoreApplication::applicationPid());
    result.ok = true;
    return result;
}

// The crawl logic alone, behind a view that shows nothing.
RunResult runOwnCrawl(const QString& startUrl, const QString& downloads, int connections) {
    useBenchSettings(downloads, connections);
    HeadlessView view;
    CrawlController crawl(&view);
    crawl.Event_Opening();
    crawl.Event_Activated();
    view.address = startUrl;
    return measureCrawl(crawl, downloads, [&] { crawl.Dump_Start(); });
}

// The same crawl through a main window, as the user starts it: the address typed into the box, Dump.
RunResult runWindowCrawl(const QString& startUrl, const QString& downloads, int connections) {
    useBenchSettings(downloads, connections);
    auto* window = new Dlg_Harvelon;
    window->show();
    window->Event_Activated();  // takes the settings snapshot, as activation does
    window->CB_URL()->setEditText(startUrl);
    const RunResult result = measureCrawl(*window->Crawl(), downloads, [&] { window->Dump_Start(); });
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}

RunResult runWget2(const QString& startUrl, const QString& downloads, int connections) {
    RunResult result;
    const QString wget2 = QStandardPaths::findExecutable(QStringLiteral("wget2"));
    if (wget2.isEmpty()) return result;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(wget2, {QStringLiteral("--max-threads=%1").arg(connections), QStringLiteral("-r"),
                          QStringLiteral("--level=0"), QStringLiteral("--no-robots"), QStringLiteral("-q"),
                          QStringLiteral("-P"), downloads, startUrl});
    if (!process.waitForStarted(5000)) return result;
    // The high-water mark only grows, so the last reading before the exit is the peak.
    const qint64 pid = process.processId();
    while (!process.waitForFinished(5))
        result.peakKb = qMax(result.peakKb, peakKbOf(pid));
    result.seconds = double(clock.nsecsElapsed()) / 1e9;
    result.files = countFiles(downloads, &result.bytes);
    result.ok = process.exitStatus() == QProcess::NormalExit;
    return result;
}

void printRow(const char* name, const RunResult& r, int pages) {
    std::printf("%-10s %8.2f s %8lld files %10.1f pages/s %9.2f MB/s %9.1f MB peak\n", name, r.seconds,
                static_cast<long long>(r.files), pages / r.seconds, double(r.bytes) / 1048576.0 / r.seconds,
                double(r.peakKb) / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int pages = 5000;
    int resources = 3;
    int connections = 15;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray option(argv[i]);
        const int value = QByteArray(argv[i + 1]).toInt();
        if (option == "--pages") pages = qMax(2, value);
        if (option == "--resources") resources = qBound(0, value, 3);
        if (option == "--connections") connections = qBound(1, value, 15);
    }

    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/hv-bench-XXXXXX"));
    // The crawl's settings, logs and support folders stay inside the work folder.
    qputenv("HOME", work.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (work.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (work.path() + QStringLiteral("/data")).toUtf8());
    const QString runtime = work.path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    QApplication app(argc, argv);
    auto application = std::make_unique<Main>();

    std::printf("generating %d pages with %d resources each...\n", pages, resources);
    const GeneratedSite site = SiteGenerator::write(work.path() + QStringLiteral("/site"), pages, resources);
    NginxServer server;
    if (!server.start(site.root)) {
        std::fprintf(stderr, "nginx did not start: %s\n", qPrintable(server.error()));
        return 1;
    }
    const QString url = server.url(QStringLiteral("/index.html"));
    std::printf("site: %lld files, %.1f MB at %s, %d connections\n\n",
                static_cast<long long>(site.files.size()), double(site.totalBytes) / 1048576.0,
                qPrintable(url), connections);

    installMenuBar(*application);
    const RunResult own = runOwnCrawl(url, work.path() + QStringLiteral("/own"), connections);
    const RunResult windowed = runWindowCrawl(url, work.path() + QStringLiteral("/window"), connections);
    const RunResult peer = runWget2(url, work.path() + QStringLiteral("/wget2"), connections);
    server.stop();

    printRow("harvelon", own, pages);
    // Near 100 % the one event-loop thread (parsing, saving, the queue) limits the crawl, not the network.
    std::printf("           event-loop thread busy %.0f %% of the crawl (%.2f s CPU)\n",
                100.0 * own.loopCpuSeconds / own.seconds, own.loopCpuSeconds);
    printRow("window", windowed, pages);
    if (!peer.ok) {
        std::printf("wget2      not available or failed\n");
        return own.files == site.files.size() ? 0 : 2;
    }
    printRow("wget2", peer, pages);
    std::printf("\nratio harvelon/wget2: %.2f x pages/s, %.2f x MB/s, %.2f x peak memory\n",
                peer.seconds / own.seconds,
                (double(own.bytes) / own.seconds) / (double(peer.bytes) / peer.seconds),
                double(own.peakKb) / double(peer.peakKb));
    std::printf("ratio window/wget2:   %.2f x pages/s, %.2f x MB/s\n", peer.seconds / windowed.seconds,
                (double(windowed.bytes) / windowed.seconds) / (double(peer.bytes) / peer.seconds));
    if (windowed.files != site.files.size())
        std::printf("warning: the window's crawl saved %lld of %lld files\n",
                    static_cast<long long>(windowed.files), static_cast<long long>(site.files.size()));
    if (own.files != site.files.size())
        std::printf("warning: the crawl saved %lld of %lld files\n", static_cast<long long>(own.files),
                    static_cast<long long>(site.files.size()));
    return 0;
}
