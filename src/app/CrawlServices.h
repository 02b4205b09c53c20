#pragma once
// What the application hands every crawl window: one environment for the life of the process, whose logs,
// clock, cancel chord, beep and settings are the application object's.

#include "crawler/worker/CrawlEnvironment.h"

#include <memory>

namespace CrawlServices {

// Built on first use; the application object must exist by then.
const std::shared_ptr<const CrawlEnvironment>& environment();

} // namespace CrawlServices
