// The content half of a crawl worker on generated pages: clean-up, link discovery and saving, each
// alone and all three as one page's work. Throughput is the size of the received pages per second.
#include "crawler/worker/HTTP_InterfaceHandler.h"
#include "crawler/worker/HTTP_Socket.h"

#include <QCoreApplication>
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
        worker->Prefs_LogTransactions = 0;
        worker->Prefs_Download_Path = downloads.path();
        worker->Prefs_etx_map.redim(5, 9);
        const char* rows[][4] = {{"text/html", ".html", "html", "1"},
                                 {"image/gif", ".gif", "gif", "1"},
                                 {"image/png", ".png", "png", "1"},
                                 {"text/css", ".css", "css", "1"},
                                 {"application/x-javascript", ".js", "js", "1"}};
        for (int r = 1; r <= 5; ++r) {
            worker->Prefs_etx_map.set(r, 2, QString::fromLatin1(rows[r - 1][0]));
            worker->Prefs_etx_map.set(r, 3, QString::fromLatin1(rows[r - 1][1]));
            worker->Prefs_etx_map.set(r, 4, QString::fromLatin1(rows[r - 1][2]));
            worker->Prefs_etx_map.set(r, 7, QString::fromLatin1(rows[r - 1][3]));
            worker->Prefs_etx_map.set(r, 8, QStringLiteral("1"));
        }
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
            f.worker->Link_Save(f.worker->CurrentHost + f.worker->CurrentURL + f.worker->CurrentPath,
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
            f.worker->Link_Save(f.worker->CurrentHost + f.worker->CurrentURL + f.worker->CurrentPath, page,
                                QStringLiteral("text/html"), QString(), true);
        }
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}

} // namespace

BENCHMARK(BM_CleanUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkDiscovery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Saving)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanDiscoverSave)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
