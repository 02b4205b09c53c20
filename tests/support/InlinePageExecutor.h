#pragma once
// The page executor of the tests: a page's work runs at once on the calling thread, so a test knows when
// it has run. Its result still comes back to the worker as a queued message, as from the crawl's pool.

#include "crawler/worker/PageExecutor.h"

class InlinePageExecutor : public PageExecutor {
public:
    bool submit(std::function<void()> task) override {
        task();
        return true;
    }

    // One for every test that does not need its own.
    static InlinePageExecutor& shared() {
        static InlinePageExecutor executor;
        return executor;
    }
};
