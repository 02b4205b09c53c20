// Whole-crawl benchmark: generates a site, serves it with nginx on 127.0.0.1, crawls it with the program's
// own crawl (headless and through a main window) and then with wget2 on the same site, and prints times,
// rates and peak memory of each, with the ratios. Profiles:
//
//   small    many small pages with a few resources each (--pages, 5,000 by default; --resources)
//   dense    --pages pages (10,000 by default) of 150 links each to other pages of the site, every page
//            naming /favicon.ico, which the site lacks (404); Web Site, re-linking on, headless and through a
//            window beside wget2: besides the times and peak memory, what each copy reaches and the
//            requests per saved file (the missing icon's among those asked and not saved)
//   fat      600 pages of 50 to 300 KB with 300 to 500 links each and 100 images, re-linking on; the
//            window run also measures how late a 16 ms timer of the event-loop thread fires
//   bigfile  one page linking a 1 GB file: peak memory of the crawl, the file compared byte for byte
//   bigpages 15 finite HTML pages of 60 MB each (under the page limit) linked from one index with 32 small
//            ones (so that every connection starts), crawled headless with --connections (15 by
//            default), re-linking on, then by wget2: how many big pages each saved whole (the served
//            bytes; where the first different one departs from them), our failed rows counted with their
//            texts, peak memory, and the longest stall of the event-loop thread (the largest gap between
//            two ticks of a 16 ms timer of that thread during the crawl). Exit status 2 unless all 15
//            are whole
//   large-pages  the same with 15 pages of 12 MB and 6 files of 20 MB, without the peer: the crawl's time,
//            processor time and peak memory when many large pages arrive at once
//   hostile  one page of 8 MB with 300,000 links, re-linking on: the page's work, and a Stop pressed in
//            the middle of it; then a page of 300,000 links to the site itself, admitted into the queue
//   chunked  bodies without a length, sent at loopback speed by a server thread of this process: a page and
//            a file of 1 GB and a page and a file without end (the endless file is stopped after
//            --endless-seconds); peak memory of each crawl and how its row ended. Each of the four runs in
//            a process of its own (chunked-page, chunked-page-endless, chunked-file, chunked-file-endless).
//            Then chunked-pages-endless: a page linking 15 pages without end and 45 small ones, crawled with
//            --connections (15 by default), so that every connection starts: the peak memory of the
//            crawl, and how the endless pages' rows ended.
//            Run it under "taskset -c 0" for one core.
//   two-crawls  two crawls in one engine, as two windows: crawl A, 400 finite pages of 20 MB (one page's
//            bytes served under every name) at --connections, and 5 s later crawl B, a 1.8 KB start page
//            linking three 5 MB pages, at as many connections; B is first crawled alone. For each of B's
//            runs, when each of its rows was done (ms from its start); A's time, the peak memory and the
//            longest stall of the event-loop thread with both running. Beside A twice: B's site on A's
//            server (whose one worker shares its bytes out per connection: 1 of B's against 15 of A's),
//            then on a server of its own, as two windows on two sites are
//   docs     a real documentation site: the PostgreSQL 15 HTML documentation of Debian's postgresql-doc-15
//            package (1,173 files under /usr/share/doc/postgresql-doc-15/html, or --docs-root), Infinite
//            depth, re-linking on as for offline reading, against "wget2 -r -l inf -p -k -np"; --runs
//            rounds of the three crawls in turn (3 by default) and their medians; skipped with a note
//            when the folder is missing (scripts/bench installs the package). The first round's copies
//            are also compared with the site's files: pages whose preformatted text differs, and links
//            to other sites changed (goal 0 for both); and read as a browser reads them (site_reach.h):
//            files of the site the saved pages link to that the copy lacks (goal 0), saved files no
//            saved page links to, and the requests in nginx's access log per saved file, GET and HEAD
//            apart. Last, one crawl at the program's default settings (Web Site; a header request
//            before each file) with the same report, then once more into the folder it filled ("overwrite
//            if newer": a header request for each file there): its time, requests and the connections
//            they came on
//
//   crawl_bench [--profile small|dense|fat|bigfile|bigpages|large-pages|hostile|two-crawls|docs|chunked|
//                          all|ONE-CHUNKED-PROFILE]
//               [--pages N] [--resources 0..3]
//               [--connections 1..15] [--bigfile-mb N] [--endless-seconds N] [--runs N]
//               [--docs-root FOLDER]
//
// "all" (the default) runs each profile in a process of its own, so that each peak memory is its own.
// With HARVELON_TEST_QT_CLIENT set the crawls go over Qt's own HTTP client, as the tests' do.
// For the figure of a machine of two cores, run everything on two of them: every process this one
// starts (nginx, wget2, the profiles' own processes) inherits the restriction, e.g.
//
//   taskset -c 0,1 build/bench/crawl_bench --profile docs
//
// The header of each profile says how many cores the run may use. Not part of the tests: scripts/bench
// runs it.

#include "app/CrawlServices.h"
#include "app/Main.h"
#include "app/Startup.h"
#include "common/EventDispatch.h"
#include "crawler/controller/CrawlController.h"
#include "crawler/controller/CrawlView.h"
#include "crawler/controller/QueueModel.h"
#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/HTTP_Socket.h"
#include "ui/main_window/Dlg_Harvelon.h"

// The site generator and the server fixture are shared with the end-to-end tests.
#include "support/NginxServer.h"
#include "support/ScriptedServerThread.h"
#include "support/SiteGenerator.h"

#include "site_reach.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // Shows nothing, so makes no figure either.
    void setLabelFigure(Label, const std::function<QString()>&) override {}
    void setCanvasPicture(Canvas, const QString&) override {}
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
    double cpuSeconds = -1;     // CPU time of the whole crawling process (every thread) during the crawl
    qint64 rows = 0;
    double p99LateMs = -1; // lateness of the 16 ms probe timer, when it ran
    double maxLateMs = -1;
    double linksSettledSeconds = -1; // from the crawl's end until its saved pages' links are settled
    qint64 writtenAgain = -1;        // files the end of the crawl wrote again
    bool ok = false;
};

// CPU time (user and system) used so far, in seconds: by the calling thread (RUSAGE_THREAD), by the
// whole process (RUSAGE_SELF) or by its children that have ended (RUSAGE_CHILDREN).
double cpuSecondsOf(int who) {
    rusage usage{};
    if (getrusage(who, &usage) != 0) return 0;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
double threadCpuSeconds() {
    return cpuSecondsOf(RUSAGE_THREAD);
}

// The files below folder, their bytes, and how many were made (or renamed into place) after since: the
// pages the end of a crawl wrote again.
qint64 countFiles(const QString& folder, qint64* bytes = nullptr, const timespec* since = nullptr,
                  qint64* madeAfter = nullptr) {
    qint64 n = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
        if (bytes) *bytes += it.fileInfo().size();
        struct stat st;
        if (since && madeAfter && ::lstat(QFile::encodeName(it.filePath()).constData(), &st) == 0 &&
            (st.st_ctim.tv_sec > since->tv_sec ||
             (st.st_ctim.tv_sec == since->tv_sec && st.st_ctim.tv_nsec > since->tv_nsec)))
            ++*madeAfter;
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

// Starts the process's peak-memory mark again from its present size, so that each run has its own.
void resetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

// How late a 16 ms timer of the event-loop thread fires: each tick's distance from the one before,
// less the period.
class LatenessProbe {
public:
    void start() {
        m_late.clear();
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(16);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0) m_late.push_back(qMax(0.0, double(now - m_last) / 1e6 - 16.0));
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double percentile(double p) {
        if (m_late.empty()) return -1;
        std::sort(m_late.begin(), m_late.end());
        return m_late[std::min(m_late.size() - 1, size_t(p * double(m_late.size())))];
    }
    double maximum() const { return m_late.empty() ? -1 : *std::max_element(m_late.begin(), m_late.end()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    std::vector<double> m_late;
};

// The crawl settings of every run of our own: the whole site, plain GET for every file as the peer does,
// the site's hierarchy, no logs.
void useBenchSettings(const QString& downloads, int connections, bool relink) {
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
    m.Prefs_Relink = relink ? 1 : 0;
    // Plain GET for every file, as the peer does.
    m.Prefs_FileHandling = 0;
    m.Prefs_RebuildHierarchy = 1;
    m.Prefs_LogTransactions = 0;
    m.Activated = true;
}

// Waits for the crawl to end and measures it.
RunResult measureCrawl(CrawlController& crawl, const QString& downloads, const std::function<void()>& start,
                       LatenessProbe* probe = nullptr) {
    RunResult result;
    resetPeakMemory();
    const double cpuBefore = threadCpuSeconds();
    const double processCpuBefore = cpuSecondsOf(RUSAGE_SELF);
    QElapsedTimer clock;
    clock.start();
    if (probe) probe->start();
    start();
    QEventLoop loop;
    QTimer poll;
    int ticks = 0;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (crawl.State() == CrawlState::Idle) loop.quit();
        if (++ticks % 10 == 0 && qEnvironmentVariableIsSet("HV_BENCH_TRACE")) {
            int busy = 0;
            for (HTTP_Socket* w : crawl.HTTPSocket)
                if (w && w->isConnected) ++busy;
            std::printf("t=%.2f busy=%d rows=%d done=%d pending=%d\n", double(clock.elapsed()) / 1000.0, busy,
                        crawl.model()->count(), crawl.model()->doneCount(), crawl.model()->pendingCount());
        }
    });
    // The peer's end is seen within 5 ms (its process is polled so); the crawl's within 2 ms, not a
    // coarser tick that would add up to its length to a short crawl's time.
    poll.start(2);
    if (crawl.State() != CrawlState::Idle) loop.exec();
    result.loopCpuSeconds = threadCpuSeconds() - cpuBefore;
    // The saved pages' links are settled on the disk pool after the end: the copy is whole only then, so
    // the crawl's time runs to there; their time is also told apart, and the files they rewrite counted.
    timespec ended{};
    ::clock_gettime(CLOCK_REALTIME, &ended);
    QElapsedTimer settling;
    settling.start();
    while (crawl.SavedLinksFixing())
        QThread::msleep(1);
    result.linksSettledSeconds = double(settling.nsecsElapsed()) / 1e9;
    result.seconds = double(clock.nsecsElapsed()) / 1e9;
    result.cpuSeconds = cpuSecondsOf(RUSAGE_SELF) - processCpuBefore;
    if (probe) {
        probe->stop();
        result.p99LateMs = probe->percentile(0.99);
        result.maxLateMs = probe->maximum();
    }
    result.rows = crawl.model()->count();
    result.peakKb = peakKbOf(QCoreApplication::applicationPid());
    result.writtenAgain = 0;
    result.files = countFiles(downloads, &result.bytes, &ended, &result.writtenAgain);
    result.ok = true;
    return result;
}

// The program's own settings as a first run has them (the settings file removed and read again), in
// Web Site mode, saving into downloads.
void useDefaultSettings(const QString& downloads) {
    Main& m = *App();
    m.Prefs_CreateFolders();
    QFile::remove(QDir(m.Folder_Prefs).filePath(QStringLiteral("Preferences")));
    m.Prefs_Load();
    m.Prefs_Download_Path = downloads;
    m.Prefs_ExtractLinks = 1;
    m.Activated = true;
}

// The crawl logic alone, behind a view that shows nothing; inspect sees the crawl's queue once it ends.
RunResult runCrawl(const QString& startUrl, const QString& downloads, LatenessProbe* probe = nullptr,
                   const std::function<void(const CrawlController&)>& inspect = {}) {
    HeadlessView view;
    CrawlController crawl(&view, CrawlServices::environment());
    crawl.Event_Opening();
    crawl.Event_Activated();
    view.address = startUrl;
    const RunResult result = measureCrawl(
        crawl, downloads, [&] { crawl.Dump_Start(); }, probe);
    if (inspect) inspect(crawl);
    return result;
}

RunResult runOwnCrawl(const QString& startUrl, const QString& downloads, int connections, bool relink,
                      LatenessProbe* probe = nullptr,
                      const std::function<void(const CrawlController&)>& inspect = {}) {
    useBenchSettings(downloads, connections, relink);
    return runCrawl(startUrl, downloads, probe, inspect);
}

// The same crawl through a main window, as the user starts it: the address typed into the box, Dump.
RunResult runWindowCrawl(const QString& startUrl, const QString& downloads, int connections, bool relink,
                         bool probeLateness = false) {
    useBenchSettings(downloads, connections, relink);
    auto* window = new Dlg_Harvelon;
    window->show();
    window->Event_Activated();
    window->CB_URL()->setEditText(startUrl);
    LatenessProbe probe;
    const RunResult result = measureCrawl(
        *window->Crawl(), downloads, [&] { window->Dump_Start(); }, probeLateness ? &probe : nullptr);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}

RunResult runWget2(const QString& startUrl, const QString& downloads, int connections, bool convert,
                   const QStringList& extra = {}) {
    RunResult result;
    const QString wget2 = QStandardPaths::findExecutable(QStringLiteral("wget2"));
    if (wget2.isEmpty()) return result;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList args{QStringLiteral("--max-threads=%1").arg(connections),
                     QStringLiteral("-r"),
                     QStringLiteral("--level=0"),
                     QStringLiteral("--no-robots"),
                     QStringLiteral("-q"),
                     QStringLiteral("-P"),
                     downloads};
    if (convert) args << QStringLiteral("-k");
    args << extra << startUrl;
    QElapsedTimer clock;
    clock.start();
    const double childrenCpuBefore = cpuSecondsOf(RUSAGE_CHILDREN);
    process.start(wget2, args);
    if (!process.waitForStarted(5000)) return result;
    // The high-water mark only grows, so the last reading before the exit is the peak.
    const qint64 pid = process.processId();
    while (!process.waitForFinished(5))
        result.peakKb = qMax(result.peakKb, peakKbOf(pid));
    result.seconds = double(clock.nsecsElapsed()) / 1e9;
    // The peer has been waited for: its CPU time is now among the children's.
    result.cpuSeconds = cpuSecondsOf(RUSAGE_CHILDREN) - childrenCpuBefore;
    result.files = countFiles(downloads, &result.bytes);
    result.ok = process.exitStatus() == QProcess::NormalExit;
    return result;
}

void printRow(const char* name, const RunResult& r, int pages) {
    std::printf("%-10s %8.2f s %8lld files %10.1f pages/s %9.2f MB/s %9.1f MB peak", name, r.seconds,
                static_cast<long long>(r.files), pages / r.seconds, double(r.bytes) / 1048576.0 / r.seconds,
                double(r.peakKb) / 1024.0);
    // The CPU time of all the crawl's threads, which the load of other processes does not inflate as it
    // does the time.
    if (r.cpuSeconds >= 0)
        std::printf(" %7.2f s CPU (%.0f us per page)", r.cpuSeconds, r.cpuSeconds * 1e6 / pages);
    std::printf("\n");
}

void printLoop(const RunResult& r) {
    // Near 100 % the one event-loop thread limits the crawl, not the network.
    std::printf("           event-loop thread busy %.0f %% (%.2f s CPU, %.0f us per row of %lld)\n",
                100.0 * r.loopCpuSeconds / r.seconds, r.loopCpuSeconds,
                r.rows > 0 ? r.loopCpuSeconds * 1e6 / double(r.rows) : 0.0, static_cast<long long>(r.rows));
    if (r.linksSettledSeconds >= 0)
        std::printf("           saved links settled %.1f ms after the end, %lld page(s) written again\n",
                    r.linksSettledSeconds * 1e3, static_cast<long long>(r.writtenAgain));
    if (r.p99LateMs >= 0)
        std::printf("           16 ms timer lateness: p99 %.1f ms, max %.1f ms\n", r.p99LateMs, r.maxLateMs);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A small deterministic generator, so that the same profile always gives the same site.
struct Lcg {
    quint64 state;
    quint32 next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return quint32(state >> 33);
    }
    int in(int low, int high) { return low + int(next() % quint32(high - low + 1)); }
};

// 600 pages of 50 to 300 KB, each with 300 to 500 links: most to pages of the site (relative and from
// the root), some to the 100 images and the 20 style sheets.
GeneratedSite writeFatSite(const QString& root) {
    constexpr int kPages = 600;
    constexpr int kImages = 100;
    constexpr int kSheets = 20;
    GeneratedSite site;
    site.root = root;
    auto add = [&](const QString& relative, const QByteArray& bytes) {
        if (writeFile(root + u'/' + relative, bytes)) {
            site.files.append(relative);
            site.totalBytes += bytes.size();
        }
    };
    Lcg rnd{42};
    auto pageName = [](int i) {
        return i == 0 ? QByteArray("index.html") : "doc/page_" + QByteArray::number(i) + ".html";
    };
    const QByteArray words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor ";
    for (int i = 0; i < kPages; ++i) {
        const int size = rnd.in(50, 300) * 1024;
        const int links = rnd.in(300, 500);
        const QByteArray up = i == 0 ? QByteArray() : QByteArray("../");
        QByteArray html = "<!DOCTYPE html>\n<html><head><title>Document " + QByteArray::number(i) +
                          "</title>\n<link rel=\"stylesheet\" href=\"" + up + "css/s" +
                          QByteArray::number(i % kSheets) + ".css\">\n</head><body>\n<h1>Document " +
                          QByteArray::number(i) + "</h1>\n<ul>\n";
        html.reserve(size + 4096);
        const int fill = qMax(0, (size - links * 60) / links);
        for (int k = 0; k < links; ++k) {
            const int kind = rnd.in(0, 99);
            if (k == 0 && i + 1 < kPages) {
                html += "<li><a href=\"/" + pageName(i + 1) + "\">Next</a></li>\n";
            } else if (kind < 85) {
                const int target = rnd.in(1, kPages - 1);
                const QByteArray href = kind % 2 ? "/" + pageName(target) : up + pageName(target);
                html += "<li><a class=\"x\" href=\"" + href + "\">Section " + QByteArray::number(target) +
                        "</a></li>\n";
            } else if (kind < 97) {
                html += "<li><img src=\"" + up + "img/i" + QByteArray::number(rnd.in(0, kImages - 1)) +
                        ".png\" alt=\"figure\"></li>\n";
            } else {
                html += "<li><link rel=\"stylesheet\" href=\"/css/s" +
                        QByteArray::number(rnd.in(0, kSheets - 1)) + ".css\"></li>\n";
            }
            if (fill > 0) {
                html += "<p>";
                for (int w = 0; w < fill; w += int(words.size()))
                    html += words;
                html += "</p>\n";
            }
        }
        html += "</ul>\n</body></html>\n";
        add(QString::fromLatin1(pageName(i)), html);
    }
    for (int i = 0; i < kImages; ++i) {
        QByteArray image("\x89PNG\r\n\x1a\n", 8);
        const int bytes = rnd.in(10, 80) * 1024;
        image.reserve(bytes);
        while (image.size() < bytes)
            image.append(char(rnd.next() & 0xFF));
        add(QStringLiteral("img/i%1.png").arg(i), image);
    }
    for (int i = 0; i < kSheets; ++i)
        add(QStringLiteral("css/s%1.css").arg(i),
            "body { margin: 0; background: url(../img/i" + QByteArray::number(i) + ".png); }\n");
    return site;
}

// The byte at position pos of the big file: varied, so that a shifted or repeated block shows.
inline char bigByte(qint64 pos) {
    const quint64 x = quint64(pos) * 2654435761ULL;
    return char((x >> 13) ^ (x >> 29) ^ quint64(pos >> 20));
}

GeneratedSite writeBigFileSite(const QString& root, qint64 megabytes) {
    GeneratedSite site;
    site.root = root;
    writeFile(root + QStringLiteral("/index.html"),
              "<html><head><title>Big</title></head><body><a href=\"big.bin\">big</a></body></html>\n");
    site.files << QStringLiteral("index.html") << QStringLiteral("big.bin");
    QFile file(root + QStringLiteral("/big.bin"));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 mb = 0; mb < megabytes; ++mb) {
        for (qsizetype k = 0; k < block.size(); ++k)
            block[k] = bigByte(mb * block.size() + k);
        file.write(block);
    }
    site.totalBytes = file.size();
    return site;
}

// Whether the big file under folder is there byte for byte.
bool bigFileIntact(const QString& folder, qint64 bytes) {
    QString path;
    // The saver may complete the name with the extension of the file's type.
    QDirIterator it(folder, {QStringLiteral("big.bin*")}, QDir::Files, QDirIterator::Subdirectories);
    if (it.hasNext()) path = it.next();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() != bytes) return false;
    qint64 pos = 0;
    while (!file.atEnd()) {
        const QByteArray block = file.read(1 << 20);
        for (const char c : block)
            if (c != bigByte(pos++)) return false;
    }
    return pos == bytes;
}

// 8 MB, 300,000 links to addresses of another host (found, re-linked, never fetched).
GeneratedSite writeHostileSite(const QString& root) {
    GeneratedSite site;
    site.root = root;
    QByteArray html = "<html><head><title>Hostile</title></head><body>\n";
    html.reserve(9 << 20);
    for (int i = 0; i < 300000; ++i)
        html += "<a href=\"http://elsewhere.invalid/d/" + QByteArray::number(i) + ".html\">x</a>\n";
    while (html.size() < (8 << 20))
        html += "<p>filler filler filler filler filler filler filler</p>\n";
    html += "</body></html>\n";
    writeFile(root + QStringLiteral("/index.html"), html);
    site.files << QStringLiteral("index.html");
    site.totalBytes = html.size();
    // The same number of links to the site itself (missing files), every one of them admitted into the
    // queue; the crawl starts here only in the admission run, so the other runs never see it.
    QByteArray own = "<html><head><title>Own</title></head><body>\n";
    own.reserve(9 << 20);
    for (int i = 0; i < 300000; ++i)
        own += "<a href=\"d/" + QByteArray::number(i) + ".html\">x</a>\n";
    own += "</body></html>\n";
    writeFile(root + QStringLiteral("/own.html"), own);
    return site;
}

// The page of 300,000 links to the site itself through a window: how late a 16 ms timer fires while its
// links are admitted, and how long until every link is in the queue (then Stop).
void runHostileAdmission(const QString& startUrl, const QString& downloads) {
    useBenchSettings(downloads, 15, true);
    auto* window = new Dlg_Harvelon;
    window->show();
    window->Event_Activated();
    window->CB_URL()->setEditText(startUrl);
    auto* stop = window->findChild<QAction*>(QStringLiteral("StopButton"));
    CrawlController& crawl = *window->Crawl();
    LatenessProbe probe;
    QElapsedTimer clock;
    clock.start();
    probe.start();
    window->Dump_Start();
    double admittedMs = -1;
    double stopMs = -1;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (admittedMs < 0 && crawl.model()->count() >= 300001) {
            admittedMs = double(clock.nsecsElapsed()) / 1e6;
            // A few ticks more, so that the tick which ends a stall of the admission is counted.
            QTimer::singleShot(50, window, [&] {
                probe.stop();
                // The Stop marks every row not done: its own cost, apart from the admission's.
                QElapsedTimer stopClock;
                stopClock.start();
                if (stop) window->ToolbarMain_Pressed(stop);
                stopMs = double(stopClock.nsecsElapsed()) / 1e6;
            });
        }
        if (crawl.State() == CrawlState::Idle && (stopMs >= 0 || admittedMs < 0)) loop.quit();
    });
    poll.start(5);
    loop.exec();
    probe.stop();
    std::printf(
        "admission  300,000 links in the queue after %.0f ms (%d rows); 16 ms timer lateness meanwhile: "
        "p99 %.1f ms, max %.1f ms; Stop then took %.0f ms\n",
        admittedMs, crawl.model()->count(), probe.percentile(0.99), probe.maximum(), stopMs);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The hostile page through a window, Stop pressed after delayMs: how late the press is handled, and
// how long until the crawl is idle again.
void runHostileStop(const QString& startUrl, const QString& downloads, int delayMs) {
    useBenchSettings(downloads, 15, true);
    auto* window = new Dlg_Harvelon;
    window->show();
    window->Event_Activated();
    window->CB_URL()->setEditText(startUrl);
    auto* stop = window->findChild<QAction*>(QStringLiteral("StopButton"));
    QElapsedTimer clock;
    double pressedMs = -1;
    double shownMs = -1;
    clock.start();
    window->Dump_Start();
    QTimer::singleShot(delayMs, window, [&] {
        pressedMs = double(clock.nsecsElapsed()) / 1e6;
        if (stop) window->ToolbarMain_Pressed(stop);
        QCoreApplication::processEvents();
        shownMs = double(clock.nsecsElapsed()) / 1e6;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pressedMs >= 0 && window->Crawl()->State() == CrawlState::Idle) loop.quit();
    });
    poll.start(5);
    loop.exec();
    const double idleMs = double(clock.nsecsElapsed()) / 1e6;
    std::printf(
        "stop       pressed at %d ms, handled %.0f ms late, shown after %.0f ms, idle after %.0f ms\n",
        delayMs, pressedMs - delayMs, shownMs - delayMs, idleMs - delayMs);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void printRatios(const char* name, const RunResult& own, const RunResult& peer) {
    std::printf("ratio %-8s/wget2: %.2f x time, %.2f x peak memory, %.2f x CPU\n", name,
                own.seconds / peer.seconds, double(own.peakKb) / double(qMax(1L, peer.peakKb)),
                own.cpuSeconds / qMax(1e-6, peer.cpuSeconds));
}

// Crawls address into downloads from a window that shows nothing, stopped after stopMs at the latest,
// then hands the crawl and its figures to report, which prints them.
void crawlHeadless(const QString& downloads, int connections, const QString& address, int stopMs,
                   const std::function<void(const CrawlController&, const RunResult&)>& report) {
    useBenchSettings(downloads, connections, false);
    HeadlessView view;
    CrawlController crawl(&view, CrawlServices::environment());
    crawl.Event_Opening();
    crawl.Event_Activated();
    view.address = address;
    QTimer stop;
    stop.setSingleShot(true);
    QObject::connect(&stop, &QTimer::timeout, &crawl, [&crawl] { crawl.StopCommand(); });
    const RunResult r = measureCrawl(crawl, downloads, [&] {
        crawl.Dump_Start();
        stop.start(stopMs);
    });
    report(crawl, r);
    std::fflush(stdout);
}

// One chunked body (a page or a file, of bigMb or without end) crawled by itself: peak memory, time and
// how its row ended. The endless file is stopped after endlessSeconds.
// Many pages without end at once, among small ones: the bodies held in memory by the crawl stay within its
// budget, and each endless page's row ends.
int runChunkedPages(const QString& work, int connections, int endlessSeconds) {
    std::printf("==== profile chunked-pages-endless (%d connections) ====\n", connections);
    constexpr int kEndless = 15;
    constexpr int kSmall = 45;
    ScriptedServerThread server([&](ScriptedHttpServer& s) {
        QByteArray index = "<html><body>";
        for (int i = 0; i < kEndless; ++i) {
            ScriptedHttpServer::Script script;
            script.headers = {{"Content-Type", "text/html"}};
            script.generatedBytes = ScriptedHttpServer::Script::kEndless;
            script.chunked = true;
            s.route("/endless-" + QByteArray::number(i) + ".html", script);
            index += "<a href=\"endless-" + QByteArray::number(i) + ".html\">e</a>\n";
        }
        for (int i = 0; i < kSmall; ++i) {
            s.page("/small-" + QByteArray::number(i) + ".html",
                   "<html><body>small " + QByteArray::number(i) + "</body></html>");
            index += "<a href=\"small-" + QByteArray::number(i) + ".html\">s</a>\n";
        }
        s.page("/index.html", index + "</body></html>");
    });
    if (!server.begin()) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    const QString downloads = work + QStringLiteral("/own");
    crawlHeadless(
        downloads, connections, server.url(QStringLiteral("/index.html")), endlessSeconds * 1000,
        [&](const CrawlController& crawl, const RunResult& r) {
            QMap<QString, int> outcomes;
            if (qEnvironmentVariableIsSet("HV_BENCH_TRACE"))
                for (int row = 0; row < qMin(3, crawl.model()->count()); ++row)
                    std::printf("row %d: %s | %s | %s\n", row, qPrintable(crawl.model()->cell(row, 1)),
                                qPrintable(crawl.model()->cell(row, 3)),
                                qPrintable(crawl.model()->cell(row, 4)));
            for (int row = 0; row < crawl.model()->count(); ++row)
                if (crawl.model()->cell(row, 1).contains(u"/endless-"))
                    ++outcomes[crawl.model()->cell(row, 3)];
            QStringList shown;
            for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it)
                shown << QStringLiteral("%1 x \"%2\"").arg(it.value()).arg(it.key());
            std::printf("%-22s %8.2f s %9.1f MB received %6lld rows %9.1f MB peak   endless rows: %s\n",
                        "chunked-pages-endless", r.seconds, double(crawl.TotalDownloaded) / 1048576.0,
                        static_cast<long long>(r.rows), double(r.peakKb) / 1024.0,
                        qPrintable(shown.join(QStringLiteral(", "))));
        });
    return 0;
}

int runChunked(const QString& profile, const QString& work, int connections, qint64 bigMb,
               int endlessSeconds) {
    const bool page = profile.startsWith(u"chunked-page");
    const bool endless = profile.endsWith(u"-endless");
    std::printf("==== profile %s ====\n", qPrintable(profile));
    ScriptedServerThread server([&](ScriptedHttpServer& s) {
        ScriptedHttpServer::Script script;
        script.headers = {{"Content-Type", page ? "text/html" : "application/octet-stream"}};
        script.generatedBytes = endless ? ScriptedHttpServer::Script::kEndless : bigMb * 1024 * 1024;
        script.chunked = true;
        s.route(page ? "/body.html" : "/body.bin", script);
    });
    if (!server.begin()) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    const QString downloads = work + QStringLiteral("/own");
    // The endless file has no end of its own; the others are stopped only if they never end.
    crawlHeadless(
        downloads, connections, server.url(page ? QStringLiteral("/body.html") : QStringLiteral("/body.bin")),
        endless && !page ? endlessSeconds * 1000 : 300000,
        [&](const CrawlController& crawl, const RunResult& r) {
            const QString outcome =
                crawl.model()->count() > 0
                    ? crawl.model()->cell(0, 3) + QStringLiteral(" / ") + crawl.model()->cell(0, 4)
                    : QStringLiteral("no row");
            std::printf("%-22s %8.2f s %9.1f MB received %9.1f MB saved %9.1f MB peak   row: %s\n",
                        qPrintable(profile), r.seconds, double(crawl.TotalDownloaded) / 1048576.0,
                        double(r.bytes) / 1048576.0, double(r.peakKb) / 1024.0, qPrintable(outcome));
        });
    return 0;
}

// Big finite pages linked from one index, and files of the same kind beside them: the bigpages profile has
// 15 pages of 60 MB (each a little under the page limit) and no files; the large-pages profile 15 pages of
// 12 MB and 6 files of 20 MB.
struct BigPagesShape {
    const char* name;
    int pages;
    qint64 pageBytes;
    int files;
    qint64 fileBytes;
};
constexpr BigPagesShape kBigPagesShape{"bigpages", 15, 60LL * 1024 * 1024, 0, 0};
constexpr BigPagesShape kLargePagesShape{"large-pages", 15, 12LL * 1024 * 1024, 6, 20LL * 1024 * 1024};
constexpr int kBigPagesSmall = 32;

QString bigPageName(int i) {
    return QStringLiteral("big-%1.html").arg(i);
}

QString bigFileName(int i) {
    return QStringLiteral("file-%1.bin").arg(i);
}

// Each page is text with a link to another big page every 4 KB or so, written as re-linking leaves it
// (relative, in the same folder), and names itself in every block so that a page mixed with another
// shows; single blanks only, which the page's clean-up keeps as they are. Each file is bytes that vary
// with their place and the file's number.
GeneratedSite writeBigPagesSite(const QString& root, const BigPagesShape& shape) {
    GeneratedSite site;
    site.root = root;
    QByteArray index = "<html><head><title>Big pages</title></head><body>\n";
    for (int i = 0; i < shape.pages; ++i)
        index +=
            "<p><a href=\"" + bigPageName(i).toLatin1() + "\">page " + QByteArray::number(i) + "</a></p>\n";
    for (int i = 0; i < shape.files; ++i)
        index +=
            "<p><a href=\"" + bigFileName(i).toLatin1() + "\">file " + QByteArray::number(i) + "</a></p>\n";
    // The pool starts its other connections once the queue holds more than twice as many rows as it
    // has connections: small pages bring the rows.
    for (int i = 0; i < kBigPagesSmall; ++i) {
        const QByteArray name = "small-" + QByteArray::number(i) + ".html";
        const QByteArray page = "<html><body>small " + QByteArray::number(i) + "</body></html>\n";
        writeFile(root + u'/' + QString::fromLatin1(name), page);
        site.files << QString::fromLatin1(name);
        site.totalBytes += page.size();
        index += "<p><a href=\"" + name + "\">small " + QByteArray::number(i) + "</a></p>\n";
    }
    index += "</body></html>\n";
    writeFile(root + QStringLiteral("/index.html"), index);
    site.files << QStringLiteral("index.html");
    site.totalBytes += index.size();
    const QByteArray words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor ";
    Lcg rnd{7};
    for (int i = 0; i < shape.pages; ++i) {
        QFile file(root + u'/' + bigPageName(i));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) continue;
        const QByteArray head =
            "<html><head><title>Big page " + QByteArray::number(i) + "</title></head><body>\n";
        const QByteArray tail = "</body></html>\n";
        QByteArray out = head;
        qint64 written = 0;
        qint64 left = shape.pageBytes - head.size() - tail.size();
        for (qint64 block = 0; left > 0; ++block) {
            QByteArray p;
            if (left > 8000) {
                p = "<p id=\"b" + QByteArray::number(block) + "\">page " + QByteArray::number(i) +
                    " <a href=\"" + bigPageName(rnd.in(0, shape.pages - 1)).toLatin1() + "\">next</a> ";
                const int length = rnd.in(2000, 6000);
                while (p.size() < length)
                    p += words;
                p += "</p>\n";
            } else {
                // The last block fills the page to its exact size, with no run of blanks that the
                // page's clean-up would shorten.
                p = "<p>" + QByteArray(left - 8, 'x') + "</p>\n";
            }
            left -= p.size();
            out += p;
            if (out.size() >= (1 << 20)) {
                written += file.write(out);
                out.clear();
            }
        }
        out += tail;
        written += file.write(out);
        site.files << bigPageName(i);
        site.totalBytes += written;
    }
    for (int i = 0; i < shape.files; ++i) {
        QFile file(root + u'/' + bigFileName(i));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) continue;
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 at = 0; at < shape.fileBytes; at += block.size()) {
            for (qsizetype k = 0; k < block.size(); ++k)
                block[k] = bigByte(at + k + qint64(i) * 7919);
            file.write(block.first(qMin<qint64>(block.size(), shape.fileBytes - at)));
        }
        site.files << bigFileName(i);
        site.totalBytes += file.size();
    }
    return site;
}

// Where two files first differ (-1 when they hold the same bytes), with a few bytes of each from there.
qint64 firstDifference(const QString& a, const QString& b, QByteArray* fromA = nullptr,
                       QByteArray* fromB = nullptr) {
    QFile x(a);
    QFile y(b);
    if (!x.open(QIODevice::ReadOnly) || !y.open(QIODevice::ReadOnly)) return 0;
    qint64 at = 0;
    for (;;) {
        const QByteArray p = x.read(1 << 20);
        const QByteArray q = y.read(1 << 20);
        if (p == q) {
            if (p.isEmpty()) return -1;
            at += p.size();
            continue;
        }
        qsizetype k = 0;
        while (k < p.size() && k < q.size() && p[k] == q[k])
            ++k;
        at += k;
        break;
    }
    const qint64 from = qMax<qint64>(0, at - 20);
    if (fromA && x.seek(from)) *fromA = x.read(60);
    if (fromB && y.seek(from)) *fromB = y.read(60);
    return at;
}

// How a copy holds the big pages and files: whole (the served bytes), different (another size or other
// bytes), or missing.
struct BigPagesCopy {
    int whole = 0;
    int expected = 0;
    QStringList differ;
    QStringList missing;
    QString firstDifference; // the first different one's bytes where it departs from the served one
};

BigPagesCopy bigPagesIn(const QString& copy, const QString& siteRoot, const BigPagesShape& shape) {
    BigPagesCopy out;
    QList<QPair<QString, qint64>> served;
    for (int i = 0; i < shape.pages; ++i)
        served.append({bigPageName(i), shape.pageBytes});
    for (int i = 0; i < shape.files; ++i)
        served.append({bigFileName(i), shape.fileBytes});
    out.expected = int(served.size());
    for (const auto& [name, bytes] : served) {
        QDirIterator it(copy, {name}, QDir::Files, QDirIterator::Subdirectories);
        if (!it.hasNext()) {
            out.missing << name;
            continue;
        }
        const QString path = it.next();
        QByteArray saved;
        QByteArray sent;
        const qint64 at = firstDifference(path, siteRoot + u'/' + name, &saved, &sent);
        if (at < 0) {
            ++out.whole;
            continue;
        }
        out.differ << QStringLiteral("%1 (%2 of %3 bytes, from byte %4)")
                          .arg(name)
                          .arg(QFileInfo(path).size())
                          .arg(bytes)
                          .arg(at);
        if (out.firstDifference.isEmpty()) {
            auto shown = [](QByteArray b) { return QString::fromLatin1(b.replace('\n', "\\n")); };
            out.firstDifference = QStringLiteral("%1 from byte %2: saved \"%3\", served \"%4\"")
                                      .arg(name)
                                      .arg(qMax<qint64>(0, at - 20))
                                      .arg(shown(saved), shown(sent));
        }
    }
    return out;
}

void printBigPagesCopy(const char* name, const BigPagesCopy& c) {
    std::printf("%-10s saved whole %d of %d", name, c.whole, c.expected);
    if (!c.differ.isEmpty())
        std::printf("; saved but different %lld: %s", static_cast<long long>(c.differ.size()),
                    qPrintable(c.differ.join(QStringLiteral(", "))));
    if (!c.missing.isEmpty()) std::printf("; not saved %lld", static_cast<long long>(c.missing.size()));
    std::printf("\n");
    if (!c.firstDifference.isEmpty()) std::printf("           %s\n", qPrintable(c.firstDifference));
}

// Big pages (and files) fetched at once: whether each is saved whole, the crawl's time, processor time and
// peak memory, and the longest the event loop's thread went without turning (a 16 ms timer's largest
// lateness). The failed rows are counted with their texts. The peer crawls the bigpages profile's site
// only.
int runBigPages(const QString& work, int connections, const BigPagesShape& shape) {
    std::printf("==== profile %s ====\n", shape.name);
    const GeneratedSite site = writeBigPagesSite(work + QStringLiteral("/site"), shape);
    NginxServer server;
    if (!server.start(site.root)) {
        std::fprintf(stderr, "nginx did not start: %s\n", qPrintable(server.error()));
        return 1;
    }
    const QString url = server.url(QStringLiteral("/index.html"));
    std::printf("site: %d pages of %.0f MB, %d files of %.0f MB, %d small pages and their index, %.1f MB at "
                "%s, %d connections, re-linking on\n",
                shape.pages, double(shape.pageBytes) / 1048576.0, shape.files,
                double(shape.fileBytes) / 1048576.0, kBigPagesSmall, double(site.totalBytes) / 1048576.0,
                qPrintable(url), connections);
    std::fflush(stdout);
    QMap<QString, int> failures;
    int failed = 0;
    LatenessProbe probe;
    const QString downloads = work + QStringLiteral("/own");
    const RunResult own =
        runOwnCrawl(url, downloads, connections, true, &probe, [&](const CrawlController& crawl) {
            const QueueModel& model = *crawl.model();
            for (int row = 0; row < model.count(); ++row) {
                const bool error = !model.cell(row, int(QueueColumn::ErrorMarker)).isEmpty() ||
                                   model.cell(row, int(QueueColumn::Status)).contains(u"Error");
                if (!error) continue;
                ++failed;
                ++failures[model.cell(row, int(QueueColumn::Detail)) + QStringLiteral(" | ") +
                           model.cell(row, int(QueueColumn::Status))];
            }
        });
    const BigPagesCopy ownCopy = bigPagesIn(downloads, site.root, shape);
    QDir(downloads).removeRecursively();
    const bool withPeer = shape.files == 0;
    const RunResult peer =
        withPeer ? runWget2(url, work + QStringLiteral("/wget2"), connections, true) : RunResult();
    const BigPagesCopy peerCopy = bigPagesIn(work + QStringLiteral("/wget2"), site.root, shape);
    QDir(work + QStringLiteral("/wget2")).removeRecursively();
    printRow("headless", own, int(site.files.size()));
    printLoop(own);
    std::printf(
        "           longest stall of the event-loop thread: %.0f ms (the largest gap between two ticks of "
        "its 16 ms timer)\n",
        own.maxLateMs + 16.0);
    printBigPagesCopy("headless", ownCopy);
    QStringList shown;
    for (auto it = failures.cbegin(); it != failures.cend(); ++it)
        shown << QStringLiteral("%1 x \"%2\"").arg(it.value()).arg(it.key());
    std::printf("           rows failed %d%s%s\n", failed, failed ? ": " : "",
                qPrintable(shown.join(QStringLiteral(", "))));
    if (peer.ok) {
        printRow("wget2", peer, int(site.files.size()));
        printBigPagesCopy("wget2", peerCopy);
        printRatios("headless", own, peer);
        if (ownCopy.whole != peerCopy.whole)
            std::printf("           (not the same work: %d whole pages against %d)\n", ownCopy.whole,
                        peerCopy.whole);
    } else if (withPeer) {
        std::printf("wget2      not available or failed\n");
    }
    server.stop();
    std::printf("\n");
    std::fflush(stdout);
    return ownCopy.whole == ownCopy.expected ? 0 : 2;
}

// Two crawls in one engine: crawl A of many large pages, and crawl B of a few small ones started while A
// runs. B's rows' times alone and beside A.
constexpr int kTwoCrawlsPagesA = 400;
constexpr qint64 kTwoCrawlsPageBytesA = 20LL * 1024 * 1024;
constexpr int kTwoCrawlsPagesB = 3;
constexpr qint64 kTwoCrawlsPageBytesB = 5LL * 1024 * 1024;

QByteArray textPage(const QByteArray& title, qint64 bytes, const std::function<QByteArray(int)>& link) {
    const QByteArray words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor ";
    QByteArray out = "<html><head><title>" + title + "</title></head><body>\n";
    out.reserve(bytes + 8192);
    for (int block = 0; out.size() < bytes - 32; ++block) {
        QByteArray p = "<p>" + link(block) + " ";
        while (p.size() < 4000)
            p += words;
        out += p + "</p>\n";
    }
    return out + "</body></html>\n";
}

void writeTwoCrawlsSite(const QString& root) {
    QDir().mkpath(root);
    QByteArray indexA = "<html><body>\n";
    for (int i = 0; i < kTwoCrawlsPagesA; ++i)
        indexA += "<p><a href=\"a-" + QByteArray::number(i) + ".html\">a</a></p>\n";
    writeFile(root + QStringLiteral("/a.html"), indexA + "</body></html>\n");
    // One page's bytes under every name of A: the site costs the disk one page.
    writeFile(root + QStringLiteral("/a-page"), textPage("A", kTwoCrawlsPageBytesA, [](int block) {
                  return "<a href=\"a-" + QByteArray::number(block % kTwoCrawlsPagesA) + ".html\">next</a>";
              }));
    for (int i = 0; i < kTwoCrawlsPagesA; ++i)
        ::link(QFile::encodeName(root + QStringLiteral("/a-page")).constData(),
               QFile::encodeName(root + QStringLiteral("/a-%1.html").arg(i)).constData());
    QByteArray indexB = "<html><head><title>B</title></head><body>\n";
    for (int i = 0; i < kTwoCrawlsPagesB; ++i)
        indexB += "<p><a href=\"b-" + QByteArray::number(i) + ".html\">page " + QByteArray::number(i) +
                  "</a></p>\n";
    while (indexB.size() < 1800)
        indexB += "<p>a start page of a small site, with a few words on it</p>\n";
    writeFile(root + QStringLiteral("/b.html"), indexB + "</body></html>\n");
    for (int i = 0; i < kTwoCrawlsPagesB; ++i)
        writeFile(root + QStringLiteral("/b-%1.html").arg(i),
                  textPage("B" + QByteArray::number(i), kTwoCrawlsPageBytesB,
                           [](int) { return QByteArray("<a href=\"b.html\">start</a>"); }));
}

// A crawl through its controller behind a view that shows nothing, made with the settings it runs on and
// started at once; when each of its rows was done, in ms from its start.
struct TimedCrawl {
    HeadlessView view;
    std::unique_ptr<CrawlController> crawl;
    QElapsedTimer clock;
    std::vector<qint64> doneMs;
    void start(const QString& url, const QString& downloads, int connections) {
        useBenchSettings(downloads, connections, true);
        crawl = std::make_unique<CrawlController>(&view, CrawlServices::environment());
        crawl->Event_Opening();
        crawl->Event_Activated();
        view.address = url;
        clock.start();
        crawl->Dump_Start();
    }
    void poll() {
        if (!crawl) return;
        while (int(doneMs.size()) < crawl->model()->doneCount())
            doneMs.push_back(clock.elapsed());
    }
    bool over() const { return crawl && crawl->State() == CrawlState::Idle; }
    QString times() const {
        QStringList shown;
        for (qint64 ms : doneMs)
            shown << QString::number(ms);
        return shown.join(QStringLiteral(", "));
    }
};

int runTwoCrawls(const QString& work, int connections) {
    std::printf("==== profile two-crawls ====\n");
    const QString root = work + QStringLiteral("/site");
    writeTwoCrawlsSite(root);
    NginxServer server, ownServer;
    if (!server.start(root) || !ownServer.start(root)) {
        std::fprintf(stderr, "nginx did not start: %s %s\n", qPrintable(server.error()),
                     qPrintable(ownServer.error()));
        return 1;
    }
    std::printf(
        "crawl A: %d pages of %.0f MB at %d connections; crawl B: a 1.8 KB start page and %d pages of "
        "%.0f MB, 5 s later; re-linking on\n",
        kTwoCrawlsPagesA, double(kTwoCrawlsPageBytesA) / 1048576.0, connections, kTwoCrawlsPagesB,
        double(kTwoCrawlsPageBytesB) / 1048576.0);
    std::fflush(stdout);
    const auto runUntil = [](const std::function<bool()>& done) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done()) loop.quit();
        });
        poll.start(2);
        if (!done()) loop.exec();
    };
    int status = 0;
    {
        TimedCrawl alone;
        alone.start(server.url(QStringLiteral("/b.html")), work + QStringLiteral("/alone"), connections);
        runUntil([&] {
            alone.poll();
            return alone.over();
        });
        std::printf("B alone     rows done at %s ms\n", qPrintable(alone.times()));
        QDir(work + QStringLiteral("/alone")).removeRecursively();
    }
    // B's site on A's server (one nginx worker sends both crawls' bytes, a share per connection), then
    // on a server of its own, as two windows on two sites are.
    for (const bool own : {false, true}) {
        const NginxServer& serverB = own ? ownServer : server;
        resetPeakMemory();
        LatenessProbe probe;
        probe.start();
        TimedCrawl a, b;
        a.start(server.url(QStringLiteral("/a.html")), work + QStringLiteral("/a"), connections);
        QElapsedTimer sinceA;
        sinceA.start();
        bool bStarted = false;
        runUntil([&] {
            a.poll();
            b.poll();
            if (!bStarted && sinceA.elapsed() >= 5000) {
                bStarted = true;
                b.start(serverB.url(QStringLiteral("/b.html")), work + QStringLiteral("/b"), connections);
            }
            return a.over() && b.over();
        });
        probe.stop();
        const qint64 filesB = countFiles(work + QStringLiteral("/b"));
        std::printf("B beside A rows done at %s ms (%lld files; %s)\n", qPrintable(b.times()),
                    static_cast<long long>(filesB), own ? "B's own server" : "A's server");
        qint64 bytesA = 0;
        const qint64 filesA = countFiles(work + QStringLiteral("/a"), &bytesA);
        std::printf("A          %8.2f s %lld files %.0f MB; peak %.1f MB; longest stall of the event-loop "
                    "thread %.0f ms\n",
                    double(a.clock.elapsed()) / 1000.0, static_cast<long long>(filesA),
                    double(bytesA) / 1048576.0, double(peakKbOf(QCoreApplication::applicationPid())) / 1024.0,
                    probe.maximum() + 16.0);
        if (filesB != kTwoCrawlsPagesB + 1 || filesA != kTwoCrawlsPagesA + 1) status = 2;
        QDir(work + QStringLiteral("/a")).removeRecursively();
        QDir(work + QStringLiteral("/b")).removeRecursively();
    }
    server.stop();
    ownServer.stop();
    std::printf("\n");
    std::fflush(stdout);
    return status;
}

// The cores this process may run on (all of the machine's unless restricted, e.g. by taskset).
int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : QThread::idealThreadCount();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The server's access log, cut at the end of each crawl: each crawl's own requests, and the connections
// the last cut's requests came on.
class RequestLog {
public:
    explicit RequestLog(const NginxServer& server) : m_server(server), m_mark(server.requests().size()) {}
    QStringList sinceLastCut() {
        const QStringList all = m_server.requests();
        const QStringList mine = all.mid(m_mark);
        const QList<qint64> serials = m_server.requestConnections().mid(m_mark);
        m_connections = QSet<qint64>(serials.cbegin(), serials.cend()).size();
        m_mark = all.size();
        return mine;
    }
    qsizetype lastConnections() const { return m_connections; }

private:
    const NginxServer& m_server;
    qsizetype m_mark;
    qsizetype m_connections = 0;
};

// How faithful a crawl's saved pages are to the site's own files: the pages whose preformatted text
// (the text of pre, textarea, script, style, xmp, listing and plaintext elements, line ends aside)
// differs, and the links to other sites (an address with a scheme or from "//", not of the site's own
// host) that the saved pages no longer hold as written.
struct Fidelity {
    int pages = 0;
    int preformattedDiffer = 0;
    int externalLinks = 0;
    int externalChanged = 0;
};

QStringList preformattedTexts(const QByteArray& page) {
    static const QRegularExpression element(
        QStringLiteral(
            R"(<(pre|textarea|script|style|xmp|listing)\b[^>]*>(.*?)</\1\s*>|<plaintext\b[^>]*>(.*))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString text = QString::fromLatin1(page);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList out;
    for (auto it = element.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Re-linking may rewrite an attribute inside: the text is what a reader sees.
        out.append((m.hasCaptured(3) ? m.captured(3) : m.captured(2)).remove(tag));
    }
    return out;
}

QMap<QString, int> externalLinks(const QByteArray& page, const QString& ownAuthority) {
    static const QRegularExpression value(
        QStringLiteral(R"((?:href|src)\s*=\s*["']?((?:[a-z][a-z0-9+.-]*:)?//[^"'\s>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    QMap<QString, int> out;
    for (auto it = value.globalMatch(QString::fromLatin1(page)); it.hasNext();) {
        const QString link = it.next().captured(1);
        const QString afterScheme = link.mid(link.indexOf(QLatin1String("//")) + 2);
        if (afterScheme.section(u'/', 0, 0).compare(ownAuthority, Qt::CaseInsensitive) != 0) ++out[link];
    }
    return out;
}

Fidelity fidelityOf(const QString& saved, const QString& siteRoot, const QString& ownAuthority) {
    Fidelity f;
    QDirIterator it(saved, {QStringLiteral("*.html"), QStringLiteral("*.htm")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The site's file of the same path: the saved path without its leading folders (the host's).
        QString relative = QDir(saved).relativeFilePath(path);
        while (!relative.isEmpty() && !QFileInfo::exists(siteRoot + u'/' + relative))
            relative = relative.contains(u'/') ? relative.section(u'/', 1) : QString();
        if (relative.isEmpty()) continue;
        QFile mine(path);
        QFile original(siteRoot + u'/' + relative);
        if (!mine.open(QIODevice::ReadOnly) || !original.open(QIODevice::ReadOnly)) continue;
        const QByteArray savedPage = mine.readAll();
        const QByteArray originalPage = original.readAll();
        ++f.pages;
        if (preformattedTexts(savedPage) != preformattedTexts(originalPage)) ++f.preformattedDiffer;
        const QMap<QString, int> kept = externalLinks(savedPage, ownAuthority);
        const QMap<QString, int> written = externalLinks(originalPage, ownAuthority);
        for (auto l = written.cbegin(); l != written.cend(); ++l) {
            f.externalLinks += l.value();
            f.externalChanged += qMax(0, l.value() - kept.value(l.key()));
        }
    }
    return f;
}

void printFidelity(const char* name, const Fidelity& f) {
    std::printf("%-10s fidelity: %d of %d saved pages differ in their preformatted text (goal 0); %d of %d "
                "links to other sites changed (goal 0)\n",
                name, f.preformattedDiffer, f.pages, f.externalChanged, f.externalLinks);
}

// The installed documentation crawled runs times, the three crawls alternating (headless, window, wget2),
// each into a fresh folder: every run's rows, then the medians and their ratios.
int runDocs(const QString& work, const QString& docsRoot, int connections, int runs) {
    std::printf("==== profile docs ====\n");
    GeneratedSite site;
    site.root = docsRoot;
    QDirIterator it(docsRoot, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        site.files.append(it.filePath());
        site.totalBytes += it.fileInfo().size();
    }
    if (site.files.isEmpty()) {
        std::printf("%s holds no files: install postgresql-doc-15 (scripts/bench does so) or give "
                    "--docs-root\n\n",
                    qPrintable(docsRoot));
        return 0;
    }
    NginxServer server;
    if (!server.start(site.root)) {
        std::fprintf(stderr, "nginx did not start: %s\n", qPrintable(server.error()));
        return 1;
    }
    const QString url = server.url(QStringLiteral("/index.html"));
    const int files = int(site.files.size());
    std::printf("site: %d files, %.1f MB at %s, %d connections, %d runs, %d usable cores of %d\n", files,
                double(site.totalBytes) / 1048576.0, qPrintable(url), connections, runs, usableCores(),
                int(sysconf(_SC_NPROCESSORS_ONLN)));
    std::fflush(stdout);
    const QStringList peerOptions{QStringLiteral("-p"), QStringLiteral("-np")};
    std::vector<RunResult> own, windowed, peer;
    int status = 0;
    RequestLog log(server);
    for (int run = 1; run <= runs; ++run) {
        const QString suffix = QString::number(run);
        own.push_back(runOwnCrawl(url, work + QStringLiteral("/own") + suffix, connections, true));
        const QStringList ownRequests = log.sinceLastCut();
        windowed.push_back(runWindowCrawl(url, work + QStringLiteral("/window") + suffix, connections, true));
        const QStringList windowRequests = log.sinceLastCut();
        peer.push_back(
            runWget2(url, work + QStringLiteral("/wget2") + suffix, connections, true, peerOptions));
        const QStringList peerRequests = log.sinceLastCut();
        std::printf("-- run %d\n", run);
        printRow("headless", own.back(), files);
        printLoop(own.back());
        printRow("window", windowed.back(), files);
        printLoop(windowed.back());
        if (peer.back().ok) printRow("wget2", peer.back(), files);
        if (run == 1) {
            const QString authority = QStringLiteral("127.0.0.1:%1").arg(server.port());
            printFidelity("headless",
                          fidelityOf(work + QStringLiteral("/own") + suffix, site.root, authority));
            if (peer.back().ok)
                printFidelity("wget2",
                              fidelityOf(work + QStringLiteral("/wget2") + suffix, site.root, authority));
            SiteReach::print("headless", SiteReach::analyse(work + QStringLiteral("/own") + suffix, site.root,
                                                            QUrl(url), ownRequests));
            SiteReach::print("window", SiteReach::analyse(work + QStringLiteral("/window") + suffix,
                                                          site.root, QUrl(url), windowRequests));
            if (peer.back().ok)
                SiteReach::print("wget2", SiteReach::analyse(work + QStringLiteral("/wget2") + suffix,
                                                             site.root, QUrl(url), peerRequests));
        }
        // HV_BENCH_KEEP names a folder that keeps the first run's headless copy, to be compared.
        const QString keep = qEnvironmentVariable("HV_BENCH_KEEP");
        if (run == 1 && !keep.isEmpty()) {
            QDir().mkpath(keep);
            QDir(keep + QStringLiteral("/own1")).removeRecursively();
            QDir().rename(work + QStringLiteral("/own1"), keep + QStringLiteral("/own1"));
        }
        for (const QString& name :
             {QStringLiteral("/own"), QStringLiteral("/window"), QStringLiteral("/wget2")})
            QDir(work + name + suffix).removeRecursively();
        std::fflush(stdout);
        // The three pictures the documentation embeds with <object> are no links the crawl follows: the
        // crawl's count is its own, and each run must give the same one.
        for (const RunResult* r : {&own.back(), &windowed.back()})
            if (r->files != own.front().files) {
                std::printf("warning: %lld files saved, %lld in the first run\n",
                            static_cast<long long>(r->files), static_cast<long long>(own.front().files));
                status = 2;
            }
    }
    // The medians, each figure on its own.
    auto medianOf = [](const std::vector<RunResult>& results) {
        RunResult m;
        std::vector<double> seconds, peaks, loop, files, bytes, rows, cpu, settled, again;
        for (const RunResult& r : results) {
            seconds.push_back(r.seconds);
            settled.push_back(r.linksSettledSeconds);
            again.push_back(double(r.writtenAgain));
            cpu.push_back(r.cpuSeconds);
            peaks.push_back(double(r.peakKb));
            loop.push_back(r.loopCpuSeconds);
            files.push_back(double(r.files));
            bytes.push_back(double(r.bytes));
            rows.push_back(double(r.rows));
            m.ok = m.ok || r.ok;
        }
        m.seconds = median(seconds);
        m.cpuSeconds = median(cpu);
        m.linksSettledSeconds = median(settled);
        m.writtenAgain = qint64(median(again));
        m.peakKb = long(median(peaks));
        m.loopCpuSeconds = median(loop);
        m.files = qint64(median(files));
        m.bytes = qint64(median(bytes));
        m.rows = qint64(median(rows));
        return m;
    };
    const RunResult ownMedian = medianOf(own);
    const RunResult windowMedian = medianOf(windowed);
    const RunResult peerMedian = medianOf(peer);
    std::printf("-- medians of %d\n", runs);
    printRow("headless", ownMedian, files);
    printLoop(ownMedian);
    printRow("window", windowMedian, files);
    printLoop(windowMedian);
    if (peerMedian.ok) {
        printRow("wget2", peerMedian, files);
        printRatios("headless", ownMedian, peerMedian);
        printRatios("window", windowMedian, peerMedian);
    } else {
        std::printf("wget2      not available or failed\n");
    }
    // Last, so that the timed rounds all ran with the same settings: one crawl as a first run of the
    // program has it (a header request before each file among them), for its reach and its requests.
    {
        const QString downloads = work + QStringLiteral("/defaults");
        useDefaultSettings(downloads);
        log.sinceLastCut();
        const RunResult r = runCrawl(url, downloads);
        const QStringList requests = log.sinceLastCut();
        const qsizetype connections = log.lastConnections();
        std::printf("-- the program's default settings, Web Site\n");
        printRow("defaults", r, files);
        SiteReach::print("defaults", SiteReach::analyse(downloads, site.root, QUrl(url), requests));
        std::printf("defaults   %lld requests on %lld connections\n", static_cast<long long>(requests.size()),
                    static_cast<long long>(connections));
        // Once more into the folder it filled, as a copy is brought up to date: "overwrite if newer"
        // asks for each file's head first.
        const RunResult again = runCrawl(url, downloads);
        const QStringList againRequests = log.sinceLastCut();
        const auto count = [&](const QString& method) {
            return static_cast<long long>(
                std::count_if(againRequests.cbegin(), againRequests.cend(),
                              [&](const QString& l) { return l.startsWith(method); }));
        };
        std::printf("-- once more into the filled folder\n");
        printRow("again", again, files);
        std::printf("again      %lld requests (%lld GET, %lld HEAD) on %lld connections\n",
                    static_cast<long long>(againRequests.size()), count(QStringLiteral("GET ")),
                    count(QStringLiteral("HEAD ")), static_cast<long long>(log.lastConnections()));
        QDir(downloads).removeRecursively();
    }
    server.stop();
    std::printf("\n");
    std::fflush(stdout);
    return status;
}

// Links each page of the dense profile has to other pages of its site.
constexpr int kDenseLinks = 150;

// pages: 0 for the profile's own number.
int runProfile(const QString& profile, const QString& work, int pages, int resources, int connections,
               qint64 bigMb) {
    if (pages <= 0) pages = profile == u"dense" ? 10000 : 5000;
    const QString siteRoot = work + QStringLiteral("/site");
    GeneratedSite site;
    bool relink = false;
    std::printf("==== profile %s ====\n", qPrintable(profile));
    if (profile == u"small") {
        site = SiteGenerator::write(siteRoot, pages, resources);
    } else if (profile == u"dense") {
        // Many links a page, and a missing icon every page names: what each saved file costs the server.
        site = SiteGenerator::write(siteRoot, pages, 0, kDenseLinks, 0,
                                    "<link rel=\"icon\" href=\"/favicon.ico\">\n");
        relink = true;
    } else if (profile == u"fat") {
        site = writeFatSite(siteRoot);
        relink = true;
    } else if (profile == u"bigfile") {
        site = writeBigFileSite(siteRoot, bigMb);
    } else if (profile == u"hostile") {
        site = writeHostileSite(siteRoot);
        relink = true;
    } else {
        std::fprintf(stderr, "unknown profile %s\n", qPrintable(profile));
        return 1;
    }
    NginxServer server;
    if (!server.start(site.root)) {
        std::fprintf(stderr, "nginx did not start: %s\n", qPrintable(server.error()));
        return 1;
    }
    const QString url = server.url(QStringLiteral("/index.html"));
    std::printf("site: %lld files, %.1f MB at %s, %d connections\n",
                static_cast<long long>(site.files.size()), double(site.totalBytes) / 1048576.0,
                qPrintable(url), connections);
    std::fflush(stdout);
    int status = 0;
    RequestLog log(server);
    const qint64 expected = site.files.size();
    auto check = [&](const char* name, const RunResult& r) {
        if (r.files != expected) {
            std::printf("warning: %s saved %lld of %lld files\n", name, static_cast<long long>(r.files),
                        static_cast<long long>(expected));
            status = 2;
        }
    };

    if (profile == u"small" || profile == u"fat" || profile == u"dense") {
        const RunResult own = runOwnCrawl(url, work + QStringLiteral("/own"), connections, relink);
        const QStringList ownRequests = log.sinceLastCut();
        const RunResult windowed =
            runWindowCrawl(url, work + QStringLiteral("/window"), connections, relink, profile == u"fat");
        const QStringList windowRequests = log.sinceLastCut();
        const RunResult peer = runWget2(url, work + QStringLiteral("/wget2"), connections, relink);
        const QStringList peerRequests = log.sinceLastCut();
        const int shownPages = profile == u"fat" ? 600 : pages;
        printRow("headless", own, shownPages);
        printLoop(own);
        printRow("window", windowed, shownPages);
        printLoop(windowed);
        check("headless", own);
        check("window", windowed);
        if (peer.ok) {
            printRow("wget2", peer, shownPages);
            printRatios("headless", own, peer);
            printRatios("window", windowed, peer);
        } else {
            std::printf("wget2      not available or failed\n");
        }
        if (profile == u"dense") {
            SiteReach::print("headless", SiteReach::analyse(work + QStringLiteral("/own"), site.root,
                                                            QUrl(url), ownRequests));
            SiteReach::print("window", SiteReach::analyse(work + QStringLiteral("/window"), site.root,
                                                          QUrl(url), windowRequests));
            if (peer.ok)
                SiteReach::print("wget2", SiteReach::analyse(work + QStringLiteral("/wget2"), site.root,
                                                             QUrl(url), peerRequests));
        }
    } else if (profile == u"bigfile") {
        const RunResult own = runOwnCrawl(url, work + QStringLiteral("/own"), connections, false);
        const bool intact = bigFileIntact(work + QStringLiteral("/own"), site.totalBytes);
        QDir(work + QStringLiteral("/own")).removeRecursively();
        const RunResult peer = runWget2(url, work + QStringLiteral("/wget2"), connections, false);
        printRow("headless", own, 2);
        std::printf("           the file %s\n", intact ? "byte for byte" : "DIFFERS OR IS MISSING");
        if (peer.ok) {
            printRow("wget2", peer, 2);
            printRatios("headless", own, peer);
        }
        if (!intact) status = 2;
    } else {
        const RunResult own = runOwnCrawl(url, work + QStringLiteral("/own"), 15, true);
        const RunResult windowed = runWindowCrawl(url, work + QStringLiteral("/window"), 15, true, true);
        const RunResult peer = runWget2(url, work + QStringLiteral("/wget2"), 15, true);
        printRow("headless", own, 1);
        printLoop(own);
        printRow("window", windowed, 1);
        printLoop(windowed);
        if (peer.ok) {
            printRow("wget2", peer, 1);
            printRatios("headless", own, peer);
        }
        // Half-way through the page's work as the headless run took it (the body itself arrives in a few
        // milliseconds).
        runHostileStop(url, work + QStringLiteral("/stop"), qBound(100, int(own.seconds * 500.0), 3000));
        runHostileAdmission(server.url(QStringLiteral("/own.html")), work + QStringLiteral("/admission"));
    }
    server.stop();
    std::printf("\n");
    std::fflush(stdout);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QString profile = QStringLiteral("all");
    int pages = 0; // the profile's own
    int resources = 3;
    int connections = 15;
    qint64 bigMb = 1024;
    int endlessSeconds = 20;
    int runs = 3;
    QString docsRoot = QStringLiteral("/usr/share/doc/postgresql-doc-15/html");
    QStringList passOn;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray option(argv[i]);
        const QByteArray value(argv[i + 1]);
        if (option == "--profile") {
            profile = QString::fromLatin1(value);
            continue;
        }
        passOn << QString::fromLatin1(option) << QString::fromLatin1(value);
        if (option == "--pages") pages = qMax(2, value.toInt());
        if (option == "--resources") resources = qBound(0, value.toInt(), 3);
        if (option == "--connections") connections = qBound(1, value.toInt(), 15);
        if (option == "--bigfile-mb") bigMb = qMax(1LL, value.toLongLong());
        if (option == "--endless-seconds") endlessSeconds = qMax(1, value.toInt());
        if (option == "--runs") runs = qMax(1, value.toInt());
        if (option == "--docs-root") docsRoot = QString::fromLocal8Bit(value);
    }

    if (profile == u"all" || profile == u"chunked") {
        // Each profile in a process of its own: peak memory and the heap start afresh.
        int status = 0;
        const QList<const char*> all = {"small",    "dense",       "fat",     "bigfile",
                                        "bigpages", "large-pages", "hostile", "docs"};
        const QList<const char*> chunked = {"chunked-page", "chunked-page-endless", "chunked-file",
                                            "chunked-file-endless", "chunked-pages-endless"};
        for (const char* one : profile == u"all" ? all : chunked) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QString::fromLocal8Bit(argv[0]),
                        QStringList{QStringLiteral("--profile"), QString::fromLatin1(one)} + passOn);
            child.waitForFinished(-1);
            status = qMax(status, child.exitCode());
        }
        return status;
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
    useQtEventDispatcher(); // as the application does
    QApplication app(argc, argv);
    // The crawl's threads, as the application has them; over Qt's own client when the tests' switch for
    // it is set.
    CrawlEngine::Options engineOptions;
    engineOptions.qtTransport = qEnvironmentVariableIsSet("HARVELON_TEST_QT_CLIENT");
    CrawlEngine engine(engineOptions);
    const ApplicationEngine named(engine);
    auto application = std::make_unique<Main>();
    installMenuBar(*application);
    const int status =
        profile == u"chunked-pages-endless" ? runChunkedPages(work.path(), connections, endlessSeconds)
        : profile == u"bigpages"            ? runBigPages(work.path(), connections, kBigPagesShape)
        : profile == u"large-pages"         ? runBigPages(work.path(), connections, kLargePagesShape)
        : profile == u"two-crawls"          ? runTwoCrawls(work.path(), connections)
        : profile.startsWith(u"chunked-")
            ? runChunked(profile, work.path(), connections, bigMb, endlessSeconds)
        : profile == u"docs" ? runDocs(work.path(), docsRoot, connections, runs)
                             : runProfile(profile, work.path(), pages, resources, connections, bigMb);
    application.reset();
    engine.shutdown(QDeadlineTimer(10000));
    return status;
}
