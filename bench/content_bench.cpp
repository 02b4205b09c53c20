// The content half of a crawl worker on generated pages: clean-up, link discovery and saving, each
// alone and all three as one page's work; the link scanner and the re-linker beside their references;
// a hostile page of 300,000 links; and the pages of an installed documentation site (the PostgreSQL 15
// HTML documentation of Debian's postgresql-doc-15 package, or the folder in HV_BENCH_DOCS), worked on
// as a crawl of it from a loopback server does. Throughput is the size of the received pages per second.
#include "crawler/content/LinkScan.h"
#include "crawler/content/PageLinks.h"
#include "crawler/content/PageWork.h"
#include "crawler/content/Relink.h"
#include "crawler/content/WorkerText.h"
#include "crawler/worker/HTTP_InterfaceHandler.h"
#include "crawler/worker/HTTP_Socket.h"
#include "settings/AppSettings.h"
#include "support/LinkScanReference.h"
#include "support/RelinkReference.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A crawl queue that keeps only what link discovery asks of it.
struct BenchQueue {
    HTTP_InterfaceHandler handler;
    QList<QStringList> rows;
    QSet<QString> seen;

    BenchQueue() {
        using H = HTTP_InterfaceHandler;
        handler.NewURL = [this](H&, const QString&, const QString& full, const QString&,
                                const QString& referer, qint64 secure) {
            QStringList row(16);
            row[1] = full;
            row[9] = QString::number(secure);
            row[10] = referer;
            rows.append(row);
        };
        handler.isURLDuplicate = [this](H&, const QString& address) {
            if (seen.contains(address)) return true;
            seen.insert(address);
            return false;
        };
        handler.GetListCount = [this](H&) { return qint64(rows.size()); };
        handler.GetListData = [this](H&, qint64 r, qint64 c) { return rows.at(r).at(c); };
        handler.UpdateListRow = [this](H&, qint64 r, qint64 c, const QString& t) { rows[r][c] = t; };
    }
    void reset() {
        rows.resize(1);
        seen.clear();
    }
};

// A page of about 100 KB: text with blank lines and runs of blanks, navigation links, images, a frame,
// style sheets and a script.
QByteArray makePage(int n) {
    QByteArray page = "<html>\r\n<head><title>Page " + QByteArray::number(n) +
                      "</title>\r\n<link rel=stylesheet href=\"/css/site.css\">\r\n"
                      "<style>body { background: url('/img/bg.png'); }</style>\r\n</head>\r\n<body>\r\n";
    for (int i = 0; page.size() < 100 * 1024; ++i) {
        page += "<p>Lorem ipsum dolor sit amet,    consectetur adipiscing elit, sed do eiusmod tempor\r\n"
                "incididunt ut labore et dolore magna aliqua.</p>\r\n\r\n\r\n";
        page += "<a href=\"/section" + QByteArray::number(i % 20) + "/page" +
                QByteArray::number(n * 1000 + i) + ".html\">more</a> <a href=\"../about.html\">about</a>\r\n";
        page += "  <img src=\"img/photo" + QByteArray::number(i) + ".gif\" alt=\"photo\" width=\"10\">\r\n";
        if (i % 10 == 0) page += "<table background=\"/img/t.gif\"><tr><td>cell</td></tr></table>\r\n \r\n";
        if (i % 25 == 0) page += "<a href=\"http://other.example/x.html\">out</a>\r\n";
    }
    page += "<script src=\"/js/app.js\"></script>\r\n</body>\r\n</html>\r\n";
    return page;
}

struct Fixture {
    QTemporaryDir downloads;
    BenchQueue queue;
    std::unique_ptr<HTTP_Socket> worker;
    QList<QByteArray> pages;
    qint64 bytes = 0;

    Fixture() {
        worker = std::make_unique<HTTP_Socket>(QStringLiteral("http://bench.example/start/index.html"), 0,
                                               &queue.handler);
        auto settings = std::make_shared<CrawlSettings>();
        settings->Prefs_LogTransactions = 0;
        settings->Prefs_Download_Path = downloads.path();
        settings->Prefs_etx_map.redim(5, 9);
        const char* rows[][4] = {{"text/html", ".html", "html", "1"},
                                 {"image/gif", ".gif", "gif", "1"},
                                 {"image/png", ".png", "png", "1"},
                                 {"text/css", ".css", "css", "1"},
                                 {"application/x-javascript", ".js", "js", "1"}};
        for (int r = 1; r <= 5; ++r) {
            settings->Prefs_etx_map.set(r, 2, QString::fromLatin1(rows[r - 1][0]));
            settings->Prefs_etx_map.set(r, 3, QString::fromLatin1(rows[r - 1][1]));
            settings->Prefs_etx_map.set(r, 4, QString::fromLatin1(rows[r - 1][2]));
            settings->Prefs_etx_map.set(r, 7, QString::fromLatin1(rows[r - 1][3]));
            settings->Prefs_etx_map.set(r, 8, QStringLiteral("1"));
        }
        worker->setSettings(std::move(settings));
        queue.rows.append(QStringList(16));
        for (int n = 0; n < 20; ++n) {
            pages.append(makePage(n));
            bytes += pages.last().size();
        }
    }
    QString address(int n) const {
        return QStringLiteral("http://bench.example/section%1/page%2.html").arg(n % 5).arg(n);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_CleanUp(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        for (const QByteArray& page : f.pages)
            benchmark::DoNotOptimize(f.worker->HTTP_CleanHTML(page));
    state.SetBytesProcessed(state.iterations() * f.bytes);
}

void BM_LinkDiscovery(benchmark::State& state) {
    Fixture& f = fixture();
    QList<QByteArray> cleaned;
    for (const QByteArray& page : f.pages)
        cleaned.append(f.worker->HTTP_CleanHTML(page));
    for (auto _ : state) {
        f.queue.reset();
        for (int n = 0; n < cleaned.size(); ++n) {
            f.worker->Link_Resolve(f.address(n));
            f.worker->QueueIndex = 0;
            f.worker->Link_Parse(cleaned[n]);
        }
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
    state.counters["links/page"] = double(f.queue.rows.size() - 1) / double(cleaned.size());
}

void BM_Saving(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        for (int n = 0; n < f.pages.size(); ++n) {
            f.worker->Link_Resolve(f.address(n));
            f.worker->Link_Save(f.worker->CurrentAddress.host + f.worker->CurrentAddress.folder +
                                    f.worker->CurrentAddress.file,
                                f.pages[n], QStringLiteral("text/html"), QString(), true);
        }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}

void BM_CleanDiscoverSave(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.queue.reset();
        for (int n = 0; n < f.pages.size(); ++n) {
            f.worker->Link_Resolve(f.address(n));
            f.worker->QueueIndex = 0;
            const QByteArray page = f.worker->HTTP_CleanHTML(f.pages[n]);
            f.worker->Link_Parse(page);
            f.worker->Link_Save(f.worker->CurrentAddress.host + f.worker->CurrentAddress.folder +
                                    f.worker->CurrentAddress.file,
                                page, QStringLiteral("text/html"), QString(), true);
        }
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}

void BM_LinkScan(benchmark::State& state) {
    Fixture& f = fixture();
    const bool reference = state.range(0) == 1;
    for (auto _ : state)
        for (const QByteArray& page : f.pages)
            benchmark::DoNotOptimize(reference ? LinkScanReference::scan(page) : LinkScan::scan(page));
    state.SetBytesProcessed(state.iterations() * f.bytes);
    state.SetLabel(reference ? "reference (twenty passes)" : "one scan");
}

void BM_Relink(benchmark::State& state) {
    Fixture& f = fixture();
    const bool reference = state.range(0) == 1;
    Relink::Options options;
    options.host = "bench.example";
    for (auto _ : state)
        for (const QByteArray& page : f.pages)
            benchmark::DoNotOptimize(reference
                                         ? RelinkReference::page(page, QStringLiteral("/section1/"), options)
                                         : Relink::page(page, QStringLiteral("/section1/"), options));
    state.SetBytesProcessed(state.iterations() * f.bytes);
    state.SetLabel(reference ? "reference (in place)" : "one pass");
}

// A page of 300,000 links (about 8 MB): links to pages of the site, pictures and style sheets, most
// of them from the site's root, so that re-linking rewrites nearly every one.
//
// Unquoted, each value is its own: values without quotes are found where they first occur in the page,
// so a value repeated (a link to the same folder) is rewritten where an earlier rewrite left its text,
// behind the front, at the cost of moving what was built; that case is left out here.
QByteArray manyLinksPage(bool quoted) {
    const QByteArray q = quoted ? "\"" : "";
    const QByteArray single = quoted ? "'" : "";
    QByteArray p = "<html><head><title>Many links</title></head><body>\n";
    p.reserve(9 * 1024 * 1024);
    for (int i = 0; i < 300000; ++i) {
        const QByteArray n = QByteArray::number(i);
        switch (i % 4) {
        case 0:
            p += "<a href=" + q + "/docs/p" + n + ".html" + q + ">" + n + "</a>\n";
            break;
        case 1:
            p += "<img src=" + q + "/img/i" + n + ".png" + q + ">\n";
            break;
        case 2:
            p += "<a href=" + q + "/d" + (quoted ? QByteArray::number(i % 50) : n) + "/" + q + ">up</a>\n";
            break;
        default:
            p += "<link href=" + single + "/css/s" + n + ".css" + single + ">\n";
            break;
        }
    }
    return p + "</body></html>\n";
}

const QByteArray& hostilePage() {
    static const QByteArray page = manyLinksPage(true);
    return page;
}

const QByteArray& hostileUnquotedPage() {
    static const QByteArray page = manyLinksPage(false);
    return page;
}

void BM_HostileRelink(benchmark::State& state) {
    const QByteArray& page = state.range(0) == 1 ? hostileUnquotedPage() : hostilePage();
    const bool reference = state.range(1) == 1;
    Relink::Options options;
    options.host = "bench.example";
    for (auto _ : state)
        benchmark::DoNotOptimize(reference
                                     ? RelinkReference::page(page, QStringLiteral("/docs/guide/"), options)
                                     : Relink::page(page, QStringLiteral("/docs/guide/"), options));
    state.SetBytesProcessed(state.iterations() * page.size());
    state.counters["MB"] = double(page.size()) / 1e6;
    state.SetLabel(std::string(state.range(0) == 1 ? "unquoted" : "quoted") +
                   (reference ? ", reference (in place)" : ", one pass"));
}

// The page's whole work off the window's thread: clean-up, link discovery and re-linking.
void BM_HostilePageWork(benchmark::State& state) {
    PageWork::Snapshot s;
    s.where.protocol = QStringLiteral("http://");
    s.where.host = QStringLiteral("bench.example");
    s.where.folder = QStringLiteral("/docs/guide/");
    s.where.startAuthority = s.where.host;
    s.where.startFolder = s.where.host + QStringLiteral("/");
    for (const char* ext : {".html", ".png", ".css"}) {
        s.rules.dataTypes.insert(QString::fromLatin1(ext));
        s.rules.linkTypes.insert(QString::fromLatin1(ext), false);
    }
    s.relink.host = "bench.example";
    s.directory = s.where.folder;
    qint64 links = 0;
    for (auto _ : state) {
        // The whole work as the crawl's pool runs it: clean-up, title, links, re-linking.
        const PageWork::Result result = PageWork::run(hostilePage(), s);
        links = result.links.links.size();
        benchmark::DoNotOptimize(result.page);
    }
    state.SetBytesProcessed(state.iterations() * hostilePage().size());
    state.counters["links"] = double(links);
}

// The HTML pages of the documentation site, read once (none when the folder is missing).
const QList<QByteArray>& docsPages() {
    static const QList<QByteArray> pages = [] {
        QList<QByteArray> read;
        const QString root =
            qEnvironmentVariable("HV_BENCH_DOCS", QStringLiteral("/usr/share/doc/postgresql-doc-15/html"));
        QDirIterator it(root, {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext())
            paths.append(it.next());
        paths.sort();
        for (const QString& path : paths) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) read.append(file.readAll());
        }
        return read;
    }();
    return pages;
}

// A page of the documentation as a crawl of it from 127.0.0.1:8080 sees it: every page lies in the
// site's root folder, re-linking is on, with the program's own file-type map, and what the page does not
// ask for written as its web address for the save to settle.
PageWork::Snapshot docsSnapshot() {
    PageWork::Snapshot s;
    s.where.protocol = QStringLiteral("http://");
    s.where.host = QStringLiteral("127.0.0.1");
    s.where.port = 8080;
    s.where.folder = QStringLiteral("/");
    s.where.startAuthority = QStringLiteral("127.0.0.1:8080");
    s.where.startFolder = QStringLiteral("127.0.0.1:8080/");
    for (const char* ext : {".html", ".css", ".png", ".gif", ".jpg", ".svg", ".js"}) {
        s.rules.dataTypes.insert(QString::fromLatin1(ext));
        s.rules.linkTypes.insert(QString::fromLatin1(ext), false);
    }
    s.relink.host = "127.0.0.1";
    s.relink.port = 8080;
    s.relink.unaskedToWeb = true;
    AppSettings factory;
    factory.Map_Init();
    s.relink.map = factory.etx_map;
    s.directory = s.where.folder;
    return s;
}

qint64 docsBytes() {
    qint64 bytes = 0;
    for (const QByteArray& page : docsPages())
        bytes += page.size();
    return bytes;
}

// Every page's whole work, as the crawl's pool runs it.
void BM_DocsPageWork(benchmark::State& state) {
    if (docsPages().isEmpty()) {
        state.SkipWithError("the documentation site is not installed");
        return;
    }
    const PageWork::Snapshot s = docsSnapshot();
    qint64 links = 0;
    for (auto _ : state) {
        links = 0;
        for (const QByteArray& page : docsPages()) {
            const PageWork::Result result = PageWork::run(page, s);
            links += result.links.links.size();
            benchmark::DoNotOptimize(result.page);
        }
    }
    state.SetBytesProcessed(state.iterations() * docsBytes());
    state.counters["pages"] = double(docsPages().size());
    state.counters["links"] = double(links);
}

// The re-linking alone: 0, reading the page's links itself; 1, as a crawl re-links a page, from the
// values its discovery read (found before the clock starts), telling the paths it writes.
void BM_DocsRelink(benchmark::State& state) {
    if (docsPages().isEmpty()) {
        state.SkipWithError("the documentation site is not installed");
        return;
    }
    const PageWork::Snapshot s = docsSnapshot();
    Relink::UnsureList told;
    QList<Relink::Links> read;
    for (const QByteArray& page : docsPages()) {
        Relink::Links links;
        if (state.range(0) == 1 && !page.contains('\r') && !WorkerText::holdsBaseTag(page)) {
            auto reading = std::make_shared<PageLinks::Reading>();
            PageLinks::discover(page, s.where, s.rules, reading.get());
            links.reading = std::move(reading);
            links.unsure = &told;
        }
        read.append(links);
    }
    for (auto _ : state)
        for (qsizetype k = 0; k < docsPages().size(); ++k) {
            told.clear();
            benchmark::DoNotOptimize(Relink::page(docsPages()[k], s.directory, s.relink, read[k]));
        }
    state.SetBytesProcessed(state.iterations() * docsBytes());
    state.SetLabel(state.range(0) == 1 ? "from discovery's reading" : "reading itself");
}

} // namespace

BENCHMARK(BM_LinkScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Relink)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileRelink)->Args({0, 0})->Args({1, 0})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HostilePageWork)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CleanUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkDiscovery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Saving)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanDiscoverSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocsPageWork)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocsRelink)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The in-place re-linker on the hostile page takes minutes: measured only on demand.
    if (qEnvironmentVariableIsSet("HV_BENCH_REFERENCE"))
        for (const int unquoted : {0, 1})
            benchmark::RegisterBenchmark("BM_HostileRelinkReference", BM_HostileRelink)
                ->Args({unquoted, 1})
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
