#include "support/CrawlTestSupport.h"

#include "support/TestRun.h"

std::shared_ptr<CrawlEnvironment> appLogEnvironment() {
    auto env = std::make_shared<CrawlEnvironment>();
    env->engine = &TestRun::engine();
    env->logException = [](const QString& tag, const QString& kind) {
        if (AppSettings* app = RunSettings()) app->Log_Exception(tag, kind);
    };
    env->debugLogKept = [] { return RunSettings() && RunSettings()->Prefs_LogDebugInfo == 1; };
    env->logDebug = [](qint64 number, const QString& tag, const QString& text) {
        if (AppSettings* app = RunSettings()) app->Log_DebugInfo(number, tag, text);
    };
    return env;
}

std::shared_ptr<CrawlEnvironment> appLogEnvironment(CrawlEngine& engine) {
    auto env = appLogEnvironment();
    env->engine = &engine;
    return env;
}
