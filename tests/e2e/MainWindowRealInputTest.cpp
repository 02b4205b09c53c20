// The main window driven as a user drives it: shortcuts, the toolbar, the menus, the controls.
#include "RealInputSession.h"

#include "common/Texts.h"
#include "support/ScriptedHttpServer.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace {

const QString kAddress = QStringLiteral("someone@example.com");

// Every line of the harvested-addresses files so far.
QString harvested(const QString& dataFolder) {
    QString all;
    const QDir folder(dataFolder + QStringLiteral("/E-mail addresses"));
    for (const QString& name : folder.entryList(QDir::Files)) {
        QFile f(folder.filePath(name));
        if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
    }
    return all;
}

} // namespace

class MainWindowRealInput : public RealInputSession {
protected:
    bool enabled(const QString& name) {
        const std::optional<ScreenControl> c = control(name);
        return c && c->enabled;
    }
    QString text(const QString& name) {
        const std::optional<ScreenControl> c = control(name);
        return c ? c->text : QString();
    }
    bool statusBecomes(const QString& status) {
        return waitFor([&] { return text(QStringLiteral("ST_GeneralStatus")) == status; },
                       QStringLiteral("the status \"%1\"").arg(status));
    }
    // Running: Stop and Pause on, Dump off.
    bool crawling() {
        return enabled(QStringLiteral("StopButton")) && enabled(QStringLiteral("PauseButton")) &&
               !enabled(QStringLiteral("DumpButton"));
    }
};

// Ctrl+K, Ctrl+P, Ctrl+P, Ctrl+. and then the same with the toolbar's buttons, on a site slow enough to
// stay in the middle of its crawl.
TEST_F(MainWindowRealInput, ShortcutsAndToolbarButtonsStartPauseResumeAndStop) {
    settings()[QStringLiteral("LogEmails=")] = QStringLiteral("0");
    const QString start = serveSlowSite(40, 12000);
    ASSERT_FALSE(start.isEmpty());
    // The start page, answered at once, names an address and links to the slow pages.
    QByteArray index = "<html><body><p>Write to " + kAddress.toUtf8() + "</p>\n";
    for (int i = 1; i <= 40; ++i)
        index += "<a href=\"/slow_" + QByteArray::number(i) + ".html\">page</a>\n";
    scripted()->page("/", index + "</body></html>\n");
    ASSERT_TRUE(launch());
    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(type(start));

    // Ctrl+K starts; the Dump item's own shortcut does not count as the Command key held for a start.
    ASSERT_TRUE(key(QStringLiteral("ctrl+k")));
    ASSERT_TRUE(waitFor([&] { return crawling(); }, QStringLiteral("the crawl to run")));
    ASSERT_TRUE(waitFor([&] { return text(QStringLiteral("ST_DownloadCount")).startsWith(QLatin1String("1/")); },
                        QStringLiteral("the start page done")));
    EXPECT_EQ(harvested(dataFolder()), QString()) << "no e-mail harvesting without the mouse";

    ASSERT_TRUE(key(QStringLiteral("ctrl+p")));
    ASSERT_TRUE(statusBecomes(kErrors::kStatus_DownloadPaused()));
    EXPECT_TRUE(enabled(QStringLiteral("DumpButton")));
    EXPECT_EQ(text(QStringLiteral("DumpButton")), kStandardButtons::kResumeBtn());
    EXPECT_FALSE(enabled(QStringLiteral("PauseButton")));

    ASSERT_TRUE(key(QStringLiteral("ctrl+p")));
    ASSERT_TRUE(waitFor([&] { return crawling(); }, QStringLiteral("the crawl to resume")));

    ASSERT_TRUE(key(QStringLiteral("ctrl+period")));
    ASSERT_TRUE(statusBecomes(kErrors::kStatus_DownloadCanceledByUser()));
    EXPECT_TRUE(enabled(QStringLiteral("DumpButton")));
    EXPECT_FALSE(enabled(QStringLiteral("StopButton")));
    EXPECT_TRUE(enabled(QStringLiteral("CB_URL")));

    // The Dump button clicked with Ctrl held harvests the addresses of the pages.
    const std::optional<ScreenControl> dump = waitForControl(QStringLiteral("DumpButton"));
    ASSERT_TRUE(dump);
    ASSERT_TRUE(clickWithKeys(dump->centre(), QStringLiteral("ctrl")));
    ASSERT_TRUE(waitFor([&] { return crawling(); }, QStringLiteral("the crawl to run again")));
    ASSERT_TRUE(waitFor([&] { return harvested(dataFolder()).contains(kAddress); },
                        QStringLiteral("the address harvested")));

    ASSERT_TRUE(clickControl(QStringLiteral("PauseButton")));
    ASSERT_TRUE(statusBecomes(kErrors::kStatus_DownloadPaused()));
    ASSERT_TRUE(clickControl(QStringLiteral("DumpButton")));
    ASSERT_TRUE(waitFor([&] { return crawling(); }, QStringLiteral("the crawl to resume by mouse")));
    ASSERT_TRUE(clickControl(QStringLiteral("StopButton")));
    ASSERT_TRUE(statusBecomes(kErrors::kStatus_DownloadCanceledByUser()));
    screenshot(QStringLiteral("stopped"));

    // The Account button asks for the site login; cancelled without one, the box stays clear.
    ASSERT_TRUE(clickControl(QStringLiteral("AuthenticationButton")));
    ASSERT_TRUE(clickControl(QStringLiteral("ED_UserID")));
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(waitFor([&] { return !control(QStringLiteral("Dlg_AuthSettings")); },
                        QStringLiteral("the login window closed")));
    ASSERT_TRUE(waitForControl(QStringLiteral("CK_Auth"), [](const ScreenControl& c) { return c.checked == false; }));

    ASSERT_TRUE(clickControl(QStringLiteral("StaticText2")));
    ASSERT_TRUE(quit());
    EXPECT_EQ(settingsValues(QStringLiteral("/URLHistory=")), QStringList{start});
}

// One session over the window's controls: the disclosure triangle, the crawl-type pop-up, Undo and
// Select All in the address box, a crawl by the toolbar, a double-click in the queue, the site-login
// box, a second window opened and closed, and the toolbar buttons that open other windows.
TEST_F(MainWindowRealInput, ControlsMenusAndWindows) {
    const QString start = serveSite(5);
    ASSERT_FALSE(start.isEmpty());
    ASSERT_TRUE(launch());

    // The triangle folds the queue away and brings it back.
    ASSERT_TRUE(waitForControl(QStringLiteral("LB_Queue")));
    ASSERT_TRUE(clickControl(QStringLiteral("DisclosureTriangle1")));
    ASSERT_TRUE(waitFor([&] { return !control(QStringLiteral("LB_Queue")); }, QStringLiteral("the queue folded")));
    ASSERT_TRUE(clickControl(QStringLiteral("DisclosureTriangle1")));
    ASSERT_TRUE(waitForControl(QStringLiteral("LB_Queue")));

    // The crawl-type pop-up, by mouse.
    ASSERT_TRUE(clickControl(QStringLiteral("Canvas2")));
    ASSERT_TRUE(clickControl(Multilingua::kSinglePage()));
    ASSERT_TRUE(waitFor([&] { return text(QStringLiteral("StaticText10")) == Multilingua::kSinglePage(); },
                        QStringLiteral("the single-page type")));

    // Ctrl+Z puts back the text the box had when it got the keyboard.
    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(type(start));
    ASSERT_TRUE(clickControl(QStringLiteral("LB_Queue")));
    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(type(QStringLiteral("junk")));
    ASSERT_TRUE(waitFor([&] { return text(QStringLiteral("CB_URL")).contains(QLatin1String("junk")); },
                        QStringLiteral("the typed text")));
    ASSERT_TRUE(key(QStringLiteral("ctrl+z")));
    ASSERT_TRUE(waitFor([&] { return text(QStringLiteral("CB_URL")) == start; }, QStringLiteral("the undone text")));
    EXPECT_EQ(windowTitle(), start);

    // Edit > Select All by mouse: what is typed next replaces the whole text.
    ASSERT_TRUE(chooseMenuItem(QStringLiteral("EditMenu"), QStringLiteral("EditSelectAllMenu")));
    ASSERT_TRUE(type(start));
    ASSERT_TRUE(waitFor([&] { return windowTitle() == start; }, QStringLiteral("the retyped text")));
    EXPECT_EQ(text(QStringLiteral("CB_URL")), start);

    // A crawl started by the toolbar saves the one page.
    ASSERT_TRUE(clickControl(QStringLiteral("DumpButton")));
    ASSERT_TRUE(waitFor([&] {
        return text(QStringLiteral("ST_GeneralStatus")).startsWith(QLatin1String("Web site download complete"));
    }, QStringLiteral("the crawl's end")));
    EXPECT_EQ(savedPages(savedFiles()), 1) << savedFiles().join(u' ').toStdString();

    // A double-click on the first row hands its address to the browser.
    const std::optional<ScreenControl> queue = waitForFirst(
        [](const ScreenControl& c) { return c.name == QLatin1String("qt_scrollarea_viewport") && c.rect.width() > 300; },
        QStringLiteral("the queue's rows"));
    ASSERT_TRUE(queue);
    ASSERT_TRUE(click(queue->rect.topLeft() + QPoint(60, 8), 2));
    ASSERT_TRUE(waitFor([&] { return opened().contains(start); }, QStringLiteral("the row's address opened")));

    // The site-login box asks for the login; with one given it stays checked.
    ASSERT_TRUE(clickControl(QStringLiteral("CK_Auth")));
    ASSERT_TRUE(clickControl(QStringLiteral("ED_UserID")));
    ASSERT_TRUE(type(QStringLiteral("reader")));
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(type(QStringLiteral("secret")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitFor([&] { return !control(QStringLiteral("Dlg_AuthSettings")); },
                        QStringLiteral("the login window closed")));
    ASSERT_TRUE(waitForControl(QStringLiteral("CK_Auth"), [](const ScreenControl& c) { return c.checked == true; }));

    // Ctrl+N opens a second window; Ctrl+W closes the one in front.
    ASSERT_TRUE(clickControl(QStringLiteral("StaticText2"), 1, start));
    ASSERT_TRUE(key(QStringLiteral("ctrl+n")));
    const std::optional<ScreenControl> second = waitForFirst(
        [&](const ScreenControl& c) {
            return c.kind == QLatin1String("window") && c.className == QLatin1String("Dlg_Harvelon") &&
                   c.text != start;
        },
        QStringLiteral("a second window"));
    ASSERT_TRUE(second);
    ASSERT_TRUE(clickControl(QStringLiteral("StaticText2"), 1, second->text));
    ASSERT_TRUE(key(QStringLiteral("ctrl+w")));
    ASSERT_TRUE(waitFor([&] { return !control(QStringLiteral("CB_URL"), second->text); },
                        QStringLiteral("the second window closed")));
    EXPECT_TRUE(control(QStringLiteral("CB_URL"), start)) << "the first window stays";

    // The Downloads button shows the download folder.
    ASSERT_TRUE(clickControl(QStringLiteral("DownloadsButton")));
    ASSERT_TRUE(waitFor(
        [&] {
            for (const QString& u : opened())
                if (QUrl(u).isLocalFile() && QDir(QUrl(u).toLocalFile()) == QDir(downloadFolder())) return true;
            return false;
        },
        QStringLiteral("the download folder opened")));

    // The buttons that open the other windows.
    // The buttons that open the other windows; each is moved off the main window, as a user would. The
    // preferences window, modal, comes last and goes with its Cancel button.
    const QList<QPair<QString, QString>> opening{{"ListsButton", "Dlg_Lists"},
                                                 {"HelpButton", "Dlg_Support_Chat"},
                                                 {"PreferencesButton", "Dlg_Prefs"}};
    for (const auto& [button, name] : opening) {
        ASSERT_TRUE(clickControl(button, 1, start)) << button.toStdString();
        const std::optional<ScreenControl> window = waitForFirst(
            [&](const ScreenControl& c) { return c.kind == QLatin1String("window") && c.name == name; }, name);
        ASSERT_TRUE(window) << button.toStdString();
        ASSERT_TRUE(moveWindow(window->text, QPoint(720, 0)));
        ASSERT_TRUE(waitFor([&] {
            const std::optional<ScreenControl> moved = control(name);
            return moved && moved->rect.left() >= 720;
        }, name + QStringLiteral(" moved aside")));
    }
    screenshot(QStringLiteral("windows"));
    ASSERT_TRUE(clickControl(QStringLiteral("Push_Cancel")));
    ASSERT_TRUE(waitFor([&] { return !control(QStringLiteral("Dlg_Prefs")); },
                        QStringLiteral("the preferences window closed")));

    // Ctrl+Q from the main window ends the application, which saves the choices of the session.
    ASSERT_TRUE(clickControl(QStringLiteral("StaticText2"), 1, start));
    ASSERT_TRUE(quit());
    EXPECT_EQ(settingsValues(QStringLiteral("ExtractLinks=")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(settingsValues(QStringLiteral("/URLHistory=")), QStringList{start});
}
