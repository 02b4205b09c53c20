#pragma once
// The run every test executable shares: offscreen platform, temporary home, no session services, one
// Qt application object of the executable's kind, one object of the application's settings (the
// application object itself where the shell is linked) and one crawl engine, which the tests' crawl
// environments carry (appLogEnvironment), then GoogleTest. The engine is shut down when the tests are
// over: it must leave no thread behind.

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
int run(int argc, char** argv, const QtAppMaker& makeQtApp, const SettingsMaker& makeSettings);
// The run's crawl engine; only while the tests run.
CrawlEngine& engine();
} // namespace TestRun

// The run's settings, for the tests below the shell; nullptr outside the run.
AppSettings* RunSettings();
