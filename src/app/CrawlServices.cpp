/*
 * Builds the crawl's environment once, mostly from small functions that call App() each time they
 * run, so they follow whichever application object is current. The engine and the settings-change
 * connection are instead fixed when it is built.
 */
#include "app/CrawlServices.h"

#include "app/AppServices.h"
#include "app/CancelChord.h"
#include "app/Main.h"
#include "app/Startup.h"
#include "common/Failures.h"
#include "crawler/worker/CrawlSettings.h"

#include <QApplication>

namespace CrawlServices {

namespace {

std::shared_ptr<const CrawlEnvironment> build() {
    // As long-lived as the environment that points at it; it follows the application object's changes.
    static CrawlSettingsFeed settings([] { return CrawlSettings::FromApplication(*checkedPtr(App())); });
    CrawlSettingsFeed* feed = &settings;
    // Tied to the object App() returns now; settingsChanged from an application object made later
    // does not reach the feed.
    QObject::connect(checkedPtr(App()), &Main::settingsChanged, feed, &CrawlSettingsFeed::notifyChanged);

    auto env = std::make_shared<CrawlEnvironment>();
    env->logException = [](const QString& tag, const QString& kind) {
        if (Main* m = App()) m->Log_Exception(tag, kind);
    };
    env->debugLogKept = [] {
        const Main* m = App();
        return m && m->Prefs_LogDebugInfo == 1;
    };
    env->logDebug = [](qint64 number, const QString& tag, const QString& text) {
        if (Main* m = App()) m->Log_DebugInfo(number, tag, text);
    };
    env->clock = [] { return AppServices::now(); };
    env->cancelChordPressed = [] { return CancelChord::takePressed(); };
    env->beep = [] { QApplication::beep(); };
    env->applicationActive = [] {
        const Main* m = App();
        return m && m->Activated;
    };
    env->settings = feed;
    env->engine = applicationEngine();
    env->urlHistory = [] {
        const Main* m = App();
        // Without an application object the list holds one empty string, so it is not an empty
        // list.
        return m ? m->Url_History : QStringList{QString()};
    };
    env->storeUrlHistory = [](const QStringList& history) {
        // Goes through checkedPtr, where the log functions quietly skip a null application object.
        Main& m = *checkedPtr(App());
        m.Url_History = history;
        m.Prefs_Save();
    };
    env->storeDumpType = [](qint64 dumpType) {
        // Changes the field in memory only; no Prefs_Save follows, as it does for the history.
        if (Main* m = App()) m->Prefs_ExtractLinks = dumpType;
    };
    return env;
}

} // namespace

const std::shared_ptr<const CrawlEnvironment>& environment() {
    // The static makes build() run once even when threads arrive together; if it throws, the next
    // call tries again.
    static const std::shared_ptr<const CrawlEnvironment> env = build();
    return env;
}

} // namespace CrawlServices
