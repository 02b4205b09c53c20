// What the shell hands every crawl: the cancel chord, and the application object's settings, state and
// records behind the crawl's environment.
#include "app/CancelChord.h"
#include "app/CrawlServices.h"
#include "app/Main.h"
#include "crawler/worker/CrawlSettings.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

// Checks that the environment handed to a crawl is tied to the live application: key presses,
// settings, activation and the stored dump type all pass through it. The tests share one
// process-wide application object, so each field they change is put back at the end.
TEST(CancelChordTest, ACtrlPeriodPressIsAnsweredOnceToTheCrawl) {
    CancelChord::install();
    const CrawlEnvironment& env = *CrawlServices::environment();
    ASSERT_TRUE(env.beep);
    QWidget w;
    w.show();
    EXPECT_FALSE(env.CancelChordPressed());
    QTest::keyClick(&w, Qt::Key_Period); // without Ctrl it is an ordinary key
    EXPECT_FALSE(env.CancelChordPressed());
    QTest::keyClick(&w, Qt::Key_Period, Qt::ControlModifier);
    EXPECT_TRUE(env.CancelChordPressed());
    // Asking uses the press up, so one press cannot cancel twice.
    EXPECT_FALSE(env.CancelChordPressed());
}

TEST(CrawlServicesTest, TheCrawlsEnvironmentFollowsTheApplicationObject) {
    Main& app = *App();
    const CrawlEnvironment& env = *CrawlServices::environment();
    ASSERT_NE(env.settings, nullptr);
    // The listener writes into this local variable, so it is disconnected as soon as the signal
    // has been sent.
    std::shared_ptr<const CrawlSettings> heard;
    const QMetaObject::Connection listening =
        QObject::connect(env.settings, &CrawlSettingsFeed::changed, [&](const auto& s) { heard = s; });
    const QString agent = app.Prefs_UserAgent;
    app.Prefs_UserAgent = QStringLiteral("Agent/9");
    Q_EMIT app.settingsChanged();
    QObject::disconnect(listening);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->Prefs_UserAgent, QStringLiteral("Agent/9"));
    app.Prefs_UserAgent = agent;

    const bool active = app.Activated;
    app.Activated = false;
    EXPECT_FALSE(env.ApplicationActive());
    app.Activated = active;

    const qint64 dumpType = app.Prefs_ExtractLinks;
    // Picks a value that differs from the present one, 0 when it is 1 and otherwise 1, so that a
    // call that stores nothing cannot pass.
    env.StoreDumpType(dumpType == 1 ? 0 : 1);
    EXPECT_EQ(app.Prefs_ExtractLinks, dumpType == 1 ? 0 : 1);
    app.Prefs_ExtractLinks = dumpType;
}
