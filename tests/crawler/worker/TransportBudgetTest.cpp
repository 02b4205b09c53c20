// The engine's budget for bodies in memory: a body that finds no room goes on into a file and is read
// back once there is room, so only a page's own limit fails it; bodies held by one group of connections
// (a crawl) never keep another's pages from arriving.
#include "TransportTestSupport.h"

#include "crawler/worker/HttpTransport.h"
#include "crawler/worker/CrawlEngine.h"
#include "support/ScriptedServerThread.h"


#include <gtest/gtest.h>

namespace {

struct Fetcher : cHTTPSocket {
    QString line;
    QByteArray body;
    bool done = false;

    void Event_ContentReceived(const QString&, qint64 status, const QByteArray& content) override {
        line = QStringLiteral("content %1").arg(status);
        body = content;
        done = true;
    }
    void Event_Error(const HttpConnectionError& e) override {
        line = QStringLiteral("error %1").arg(e.ErrorNumber);
        done = true;
    }
    void Event_BodyTooLarge(qint64) override {
        line = QStringLiteral("too large");
        done = true;
    }
    void send(const QString& url) {
        done = false;
        line.clear();
        body.clear();
        Send(QStringLiteral("GET"), url, 30);
    }
};

CrawlEngine::Options budgetOptions(bool qt, qint64 budget, qint64 pageLimit) {
    CrawlEngine::Options o;
    o.networkThreads = 2;
    o.pageThreads = 2;
    o.qtTransport = qt;
    o.memoryBudget = budget;
    o.pageLimit = pageLimit;
    return o;
}

ScriptedHttpServer::Script htmlScript() {
    ScriptedHttpServer::Script s;
    s.headers = {{"Content-Type", "text/html"}};
    return s;
}

std::vector<std::unique_ptr<Fetcher>> fetchers(CrawlEngine& engine, int count) {
    std::vector<std::unique_ptr<Fetcher>> made;
    for (int i = 0; i < count; ++i) {
        made.push_back(std::make_unique<Fetcher>());
        made.back()->setEnvironment(appLogEnvironment(engine));
    }
    return made;
}

bool allDone(const std::vector<std::unique_ptr<Fetcher>>& group) {
    return std::all_of(group.begin(), group.end(), [](const auto& f) { return f->done; });
}

struct Budget : ::testing::TestWithParam<bool> {};

} // namespace

TEST_P(Budget, PagesThatFindNoRoomArriveWholeAndOnlyTheirOwnLimitFailsThem) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    auto endless = htmlScript();
    endless.generatedBytes = ScriptedHttpServer::Script::kEndless;
    endless.chunked = true;
    server.route("/endless.html", endless);
    // Each alone fits the budget; four at once do not.
    auto page = htmlScript();
    page.generatedBytes = 3 * 1024 * 1024;
    server.route("/page.html", page);

    CrawlEngine engine(budgetOptions(GetParam(), 4 * 1024 * 1024, 8 * 1024 * 1024));
    auto endlessPages = fetchers(engine, 3);
    for (auto& f : endlessPages)
        f->send(server.url("/endless.html"));
    auto pages = fetchers(engine, 4);
    for (auto& f : pages)
        f->send(server.url("/page.html"));
    ASSERT_TRUE(waitFor([&] { return allDone(endlessPages) && allDone(pages); }, 60000));
    for (const auto& f : endlessPages)
        EXPECT_EQ(f->line, "too large") << "past its own limit";
    for (const auto& f : pages) {
        ASSERT_EQ(f->line, "content 200");
        ASSERT_EQ(f->body.size(), 3 * 1024 * 1024);
        EXPECT_EQ(f->body.at(2999999), ScriptedHttpServer::generatedByte(2999999));
    }
    pages.clear(); // the last content's room goes with its connection's event
    EXPECT_EQ(engine.bodyBudget()->used(), 0) << "every byte given back";
}

TEST_P(Budget, BodiesHeldByOneCrawlLeaveRoomForAnothersPages) {
    // One crawl's pages send most of the budget, then wait; another crawl's ordinary pages come meanwhile.
    ScriptedServerThread server([](ScriptedHttpServer& s) {
        auto held = htmlScript();
        held.body = QByteArray(10 * 1300 * 1024, 'h');
        held.pieces = 10;
        held.pieceDelayMs = 1500;
        s.route("/held.html", held);
        auto page = htmlScript();
        page.generatedBytes = 1024 * 1024;
        s.route("/page.html", page);
    });
    ASSERT_TRUE(server.begin());
    CrawlEngine engine(budgetOptions(GetParam(), 4 * 1024 * 1024, 64 * 1024 * 1024));
    auto first = fetchers(engine, 3);
    for (auto& f : first)
        f->send(server.url("/held.html"));
    ASSERT_TRUE(waitFor([&] { return engine.bodyBudget()->used() >= 3 * 1300 * 1024; }, 10000));
    auto second = fetchers(engine, 3);
    for (auto& f : second)
        f->send(server.url("/page.html"));
    ASSERT_TRUE(waitFor([&] { return allDone(second); }, 10000));
    for (const auto& f : second) {
        EXPECT_EQ(f->line, "content 200");
        EXPECT_EQ(f->body.size(), 1024 * 1024);
    }
    EXPECT_FALSE(std::any_of(first.begin(), first.end(), [](const auto& f) { return f->done; }));
}

INSTANTIATE_TEST_SUITE_P(Transport, Budget, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("QtClient") : std::string("CurlClient");
                         });
