// The crawl engine of a test run, for the programs of the floors that crawl (worker and above).
#include "support/TestRun.h"

#include "crawler/worker/CrawlEngine.h"

#include <cstdio>

namespace {
CrawlEngine* g_engine = nullptr;
} // namespace

namespace TestRun {

CrawlEngine& engine() {
    return *g_engine;
}

int withEngine(const Tests& tests) {
    CrawlEngine::Options options;
    // The whole run can go over Qt's own HTTP client instead of the crawl's, to compare the two.
    options.qtTransport = qEnvironmentVariableIsSet("HARVELON_TEST_QT_CLIENT");
    CrawlEngine engine(options);
    g_engine = &engine;
    int rc = tests();
    if (!engine.shutdown(QDeadlineTimer(10000))) {
        std::fprintf(stderr, "The crawl engine did not stop within its deadline.\n");
        rc = rc ? rc : 1;
    }
    g_engine = nullptr;
    return rc;
}

} // namespace TestRun
