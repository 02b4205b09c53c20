#pragma once
// The start-up sequence, from the process entry to the event loop.

#include <memory>

class CrawlEngine;
class Main;

// Runs the whole application and returns its exit code.
int _Main(int argc, char** argv);
// The crawl engine of the running process, which the crawl environment hands to every window's crawl:
// the one _Main makes, or a test run's or a benchmark's, while an ApplicationEngine names it (else null).
CrawlEngine* applicationEngine();
class ApplicationEngine {
public:
    explicit ApplicationEngine(CrawlEngine& engine);
    ~ApplicationEngine();
    ApplicationEngine(const ApplicationEngine&) = delete;
    ApplicationEngine& operator=(const ApplicationEngine&) = delete;
};
// Builds the document file types.
void _InitFileTypes();
// Creates the application object and installs the shared menu bar on it.
std::unique_ptr<Main> _NewAppInstance();
// Installs the shared menu bar on an existing application object.
void installMenuBar(Main& app);
// Binds the application's menu handlers to their item names.
void _ApplicationAddMenuHandlers();
// Removes what a run that was killed left in the application's folder for temporary files.
void clearTemporaryFiles(const Main& app);
