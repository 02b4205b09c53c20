#pragma once
// Where the work on a received page runs. The worker hands over a task that computes the page's result
// from copies and posts it, queued, to the worker's own thread; an executor only decides which thread
// runs the task and when. The crawl's page pool is one (see CrawlEngine); tests use one that runs the
// task at once, whose result still comes back as a message.

#include <functional>

class PageExecutor {
public:
    virtual ~PageExecutor() = default;
    // Runs task now or later. False: refused (the crawl's threads are shutting down); the task never runs.
    virtual bool submit(std::function<void()> task) = 0;
    // Starts task at once on a thread that is free, for work beside a running task. False: none is
    // free, and the caller does the work itself (so a full pool never waits on its own queue).
    virtual bool tryBeside(std::function<void()> task) {
        (void)task;
        return false;
    }
};
