// A user who keeps an edited copy of a site: "just skip it" chosen in Preferences > Download with the
// mouse, then a crawl into the folder that holds the copy leaves every one of the user's pages as it was.
#include "RealInputSession.h"

#include "common/Texts.h"
#include "support/NginxServer.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

bool idle(const std::optional<ScreenControl>& dump) {
    return dump && dump->enabled;
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

using ExistingFileRealInput = RealInputSession;

TEST_F(ExistingFileRealInput, JustSkipItChosenWithTheMouseKeepsTheUsersPages) {
    const QString start = serveSite(5);
    ASSERT_FALSE(start.isEmpty());
    ASSERT_TRUE(launch());

    // The copy: a first crawl at the factory's rule ("overwrite if newer"), then each page edited by the
    // user and dated long ago, so that only the rule chosen below can keep it.
    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(type(start));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitFor([&] { return savedPages(savedFiles()) == 5; }, QStringLiteral("five pages saved")));
    ASSERT_TRUE(waitFor([&] { return idle(control(QStringLiteral("DumpButton"))); },
                        QStringLiteral("the crawl's end")));
    QStringList pages;
    for (const QString& f : savedFiles())
        if (f.endsWith(QLatin1String(".html"))) pages << downloadFolder() + u'/' + f;
    ASSERT_EQ(savedPages(savedFiles()), 5);
    for (const QString& page : pages) {
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><body>my notes on " + page.toUtf8() + "</body></html>");
        ASSERT_TRUE(f.flush());
        ASSERT_TRUE(
            f.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
    }

    // Preferences > Download: the popup opened with a click, its last choice clicked.
    ASSERT_TRUE(clickControl(QStringLiteral("PreferencesButton")));
    ASSERT_TRUE(clickControl(QStringLiteral("DownloadButton"), 1, QStringLiteral("Preferences")));
    ASSERT_TRUE(clickControl(QStringLiteral("Popup_FileHandling")));
    const std::optional<ScreenControl> list =
        waitForFirst([](const ScreenControl& c) { return c.className == QLatin1String("QComboBoxListView"); },
                     QStringLiteral("the popup's list"));
    ASSERT_TRUE(list);
    // Four choices of one height: the centre of the fourth.
    ASSERT_TRUE(click(QPoint(list->centre().x(), list->rect.top() + list->rect.height() * 7 / 8)));
    ASSERT_TRUE(waitForControl(QStringLiteral("Popup_FileHandling"),
                               [](const ScreenControl& c) { return c.text == Multilingua::kJustSkipIt(); }));
    screenshot(QStringLiteral("just-skip-it"));
    const std::optional<ScreenControl> ok = waitForControl(QStringLiteral("Push_Ok"));
    ASSERT_TRUE(ok);
    ASSERT_TRUE(click(ok->centre()));
    ASSERT_TRUE(
        waitFor([&] { return !control(QStringLiteral("Dlg_Prefs")); }, QStringLiteral("the window closed")));

    // The same crawl into the folder that holds the copy.
    const qsizetype before = nginx()->requests().size();
    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitFor(
        [&] { return nginx()->requests().size() > before && idle(control(QStringLiteral("DumpButton"))); },
        QStringLiteral("the second crawl's end")));
    screenshot(QStringLiteral("kept"));
    // Every page was read for its links, and none written over.
    for (const QString& page : pages) {
        EXPECT_EQ(contentOf(page), "<html><body>my notes on " + page.toUtf8() + "</body></html>")
            << page.toStdString();
        EXPECT_EQ(QFileInfo(page).lastModified(), QDateTime(QDate(2001, 1, 1), QTime(0, 0)))
            << page.toStdString();
    }
    EXPECT_EQ(savedPages(savedFiles()), 5);
    ASSERT_TRUE(quit());
    EXPECT_EQ(settingsValues(QStringLiteral("FileHandling=")), QStringList{QStringLiteral("3")});
}
