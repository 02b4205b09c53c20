#pragma once
// The run every test executable shares: offscreen platform, temporary home, no session services, one
// Qt application object of the executable's kind, one object of the application's settings (the
// application object itself where the shell is linked), then GoogleTest. The programs of the floors that
// crawl run their tests inside one crawl engine (TestEngine.cpp), which the tests' crawl environments
// carry (appLogEnvironment) and which is shut down when the tests are over: it must leave no thread
// behind. The settings and content floors' programs link no engine.

#include "settings/AppSettings.h"

#include <QCoreApplication>

class CrawlEngine;

#include <functional>
#include <memory>

namespace TestRun {
// Makes the Qt application object: a QApplication where windows are tested, a QCoreApplication for
// the floors that need no display.
using QtAppMaker = std::function<std::unique_ptr<QCoreApplication>(int& argc, char** argv)>;
// Makes the run's settings: the application object (Main) for the tests of the windows and the shell,
// which reach it through App(); the settings alone for the floors below, which cannot.
using SettingsMaker = std::function<std::unique_ptr<AppSettings>()>;
// The tests themselves, with the run's settings made before and let go after; their result.
using Tests = std::function<int()>;
// What a floor runs around its tests (withEngine: the crawl engine); none: the tests alone.
using AroundTests = std::function<int(const Tests& tests)>;
int run(int argc, char** argv, const QtAppMaker& makeQtApp, const SettingsMaker& makeSettings,
        const AroundTests& around = {});
// Runs tests inside the run's crawl engine, which is made first and shut down after them (a rest the
// engine leaves fails the run). Linked by the programs of the floors that crawl alone.
int withEngine(const Tests& tests);
// The run's crawl engine; only while the tests run, and only where withEngine runs them.
CrawlEngine& engine();
} // namespace TestRun

// The run's settings, for the tests below the shell; nullptr outside the run.
AppSettings* RunSettings();
