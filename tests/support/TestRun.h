#pragma once
// The run every test executable shares: offscreen platform, temporary home, no session services, one
// Qt application object of the executable's kind, one application object (Main) and one crawl engine,
// which the tests' crawl environments carry (appLogEnvironment), then GoogleTest. The engine is shut down when the tests are
// over: it must leave no thread behind.

#include <QCoreApplication>

class CrawlEngine;

#include <functional>
#include <memory>

namespace TestRun {
// Makes the Qt application object: a QApplication where windows are tested, a QCoreApplication for
// the floors that need no display.
using QtAppMaker = std::function<std::unique_ptr<QCoreApplication>(int& argc, char** argv)>;
int run(int argc, char** argv, const QtAppMaker& makeQtApp);
// The run's crawl engine; only while the tests run.
CrawlEngine& engine();
} // namespace TestRun
