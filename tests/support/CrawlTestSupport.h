#pragma once
// Settings and environments for crawl tests: a worker's settings changed the way a crawl changes them
// (a new value given whole), and an environment that logs into the application object, as the shell's
// does, for tests that read the error log.

#include "crawler/worker/CrawlEnvironment.h"
#include "crawler/worker/CrawlSettings.h"
#include "crawler/worker/HTTP_Socket.h"

#include <memory>
#include <utility>

// Gives w a copy of its settings with change applied.
template <typename Change> void editSettings(HTTP_Socket& w, Change&& change) {
    auto settings = std::make_shared<CrawlSettings>(w.settings());
    std::forward<Change>(change)(*settings);
    w.setSettings(std::move(settings));
}

// An environment whose error and debug logs are the application object's. Each call makes a new one, so
// a test may change it before handing it over.
std::shared_ptr<CrawlEnvironment> appLogEnvironment();
// The same on an engine of the test's own instead of the run's.
std::shared_ptr<CrawlEnvironment> appLogEnvironment(CrawlEngine& engine);
