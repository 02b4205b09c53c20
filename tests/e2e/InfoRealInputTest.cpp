// The update check, the About window and its tools menu, the news, licence and support-chat pages and the
// user guide as a user meets them: real clicks in the Help menu, in alerts and the Save dialog, Ctrl+A in
// the web pages, against a local HTTPS stand-in for the maker's server.
#include "RealInputSession.h"

#include "support/MakerTestServer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryFile>
#include <QUrlQuery>

#include <unistd.h>

namespace {

const QByteArray kVersion = "/pads/getversion.php";
const QByteArray kAddress = "/pads/download.php";
const QByteArray kFile = "/files/Harvelon-99.1.0.dmg";
const QByteArray kNews = "/store/getnews.php";
const QByteArray kLicence = "/site/support/us/common/license_agreement.php";
const QByteArray kChat = "/store/brevo_embedded_support_chat.php";
const QByteArray kSelected = "/selected";
const QByteArray kLoaded = "/loaded";

// A page that reports its end of loading and every selection the user makes in it back to the server.
QByteArray reportingPage(const QByteArray& words) {
    return "<html><head><title>page</title></head><body><p>ALPHA " + words +
           " OMEGA</p><script>document.addEventListener('selectionchange', function () {"
           " var s = String(window.getSelection()); if (s) (new Image()).src = '" +
           kSelected +
           "?text=' + encodeURIComponent(s); });"
           " window.addEventListener('load', function () { (new Image()).src = '" +
           kLoaded + "?page=" + words + "'; });</script></body></html>";
}

class InfoRealInput : public RealInputSession {
protected:
    void SetUp() override {
        RealInputSession::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(server.start());
        server.page(kNews, reportingPage("news"));
        server.page(kLicence, reportingPage("licence"));
        server.page(kChat, reportingPage("chat"));
        server.page(kSelected, "", "image/gif");
        server.page(kLoaded, "", "image/gif");
        ASSERT_TRUE(ca.open());
        for (const QSslCertificate& c : MakerTestServer::caCertificates()) ca.write(c.toPem());
        ca.flush();
        qputenv("HARVELON_TEST_MAKER_SERVER", server.address().toUtf8());
        qputenv("HARVELON_TEST_MAKER_CA", ca.fileName().toUtf8());
        // The browser engine has its own certificate store; it is told to trust the test server's key
        // (by its hash) rather than the test authority. No GPU under Xvfb.
        const QSslCertificate certificate(QByteArray(MakerTestCertificates::kServerCertificate), QSsl::Pem);
        const QByteArray spki =
            QCryptographicHash::hash(certificate.publicKey().toDer(), QCryptographicHash::Sha256).toBase64();
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--ignore-certificate-errors-spki-list=" + spki + " --disable-gpu");
    }
    void TearDown() override {
        RealInputSession::TearDown();
        qunsetenv("HARVELON_TEST_MAKER_SERVER");
        qunsetenv("HARVELON_TEST_MAKER_CA");
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    }

    // The visible push button with that caption (an accelerator mark does not count).
    std::optional<ScreenControl> waitForButton(const QString& caption, const QString& window = {}) {
        return waitForFirst(
            [&](const ScreenControl& c) {
                return c.kind == QLatin1String("widget") && c.className == QLatin1String("QPushButton") &&
                       QString(c.text).remove(u'&') == caption && c.enabled &&
                       (window.isNull() || c.window == window);
            },
            QStringLiteral("the button ") + caption);
    }
    bool clickButton(const QString& caption, const QString& window = {}) {
        const std::optional<ScreenControl> b = waitForButton(caption, window);
        return b && click(b->centre());
    }

    // The selections the pages reported, decoded.
    QStringList selections() const {
        QStringList out;
        for (const MakerTestServer::Request& r : server.requestsTo(kSelected))
            out << QUrlQuery(QString::fromLatin1(r.query())).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
        return out;
    }

    // Waits until the page of a web window has loaded (the page says so; the chat has no wheel), then
    // clicks into the page and presses Ctrl+A: the whole page must end up selected.
    void selectAllIn(const QString& window, const QString& viewName, const QByteArray& words) {
        const std::optional<ScreenControl> view = waitForControl(viewName, {}, 60000, window);
        ASSERT_TRUE(view);
        ASSERT_TRUE(waitFor(
            [&] {
                for (const MakerTestServer::Request& r : server.requestsTo(kLoaded))
                    if (r.query() == "page=" + words) return true;
                return false;
            },
            QStringLiteral("the page of ") + window + QStringLiteral(" loaded")));
        const QString wanted = QStringLiteral("ALPHA %1 OMEGA").arg(QString::fromLatin1(words));
        // The text sits at the top left of the page; a click there gives the page the keyboard.
        ASSERT_TRUE(click(view->rect.topLeft() + QPoint(view->rect.width() / 2, view->rect.height() / 2)));
        ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(waitFor(
            [&] {
                for (const QString& s : selections())
                    if (s.trimmed() == wanted) return true;
                return false;
            },
            QStringLiteral("the whole page of ") + window + QStringLiteral(" selected")));
    }

    MakerTestServer server;
    QTemporaryFile ca;
};

// Help > Check for Updates finds a newer version; Download asks where to save with the progress window
// ready, the file arrives whole under the name typed there, and the application quits to make way for
// the new version.
TEST_F(InfoRealInput, UpdateCheckDownloadsTheNewVersion) {
    QByteArray payload(3 * 1024 * 1024, Qt::Uninitialized);
    for (char& b : payload) b = char(QRandomGenerator::global()->bounded(256));
    server.page(kVersion, "99.1.0", "text/plain");
    server.page(kAddress, server.url(QString::fromLatin1(kFile)).toString().toUtf8(), "text/plain");
    MakerTestServer::Reply file;
    file.headers = {{"Content-Type", "application/octet-stream"}};
    file.body = payload;
    file.pieces = 24; // the file comes in over a few seconds
    file.pieceDelayMs = 150;
    server.on(kFile, file);

    ASSERT_TRUE(launch());
    ASSERT_TRUE(chooseMenuItem(QStringLiteral("HelpMenu"), QStringLiteral("AppleCheckForUpdatesMenu")));
    ASSERT_TRUE(waitForFirst([](const ScreenControl& c) { return c.text.contains(QStringLiteral("99.1.0")); },
                             QStringLiteral("the offer of version 99.1.0")));
    EXPECT_EQ(server.hits(kVersion), 1);

    ASSERT_TRUE(clickButton(QStringLiteral("Download")));
    const std::optional<ScreenControl> name = waitForControl(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name) << "the Save dialog";
    EXPECT_EQ(name->text, QStringLiteral("Harvelon-99.1.0.dmg")) << "the name the download address gives";
    // The progress window stands ready behind the dialog.
    const std::optional<ScreenControl> status = control(QStringLiteral("ST_Status"), QStringLiteral("Harvelon Update"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text, QStringLiteral("Downloading new version..."));
    EXPECT_TRUE(control(QStringLiteral("PB_Cancel"), QStringLiteral("Harvelon Update")));
    ASSERT_TRUE(click(name->centre()));
    ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(type(downloadFolder() + QStringLiteral("/chosen.dmg")));
    ASSERT_TRUE(key(QStringLiteral("Return")));


    // The success alert; its OK ends the application.
    ASSERT_TRUE(clickButton(QStringLiteral("OK")));
    ASSERT_TRUE(waitForExit());
    EXPECT_EQ(server.hits(kAddress), 1);
    EXPECT_EQ(savedFiles(), QStringList{QStringLiteral("chosen.dmg")})
        << "the name typed in the Save dialog, no partial file, nothing under the address's name";
    QFile saved(downloadFolder() + QStringLiteral("/chosen.dmg"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll() == payload) << "the download, byte for byte";
}

// Help > Check for Updates against a server that does not answer: Cancel in the progress window ends the
// check at once, and nothing follows.
TEST_F(InfoRealInput, UpdateCheckCancelledWhileTheServerIsSilent) {
    MakerTestServer::Reply silent;
    silent.silent = true;
    server.on(kVersion, silent);
    ASSERT_TRUE(launch());
    ASSERT_TRUE(chooseMenuItem(QStringLiteral("HelpMenu"), QStringLiteral("AppleCheckForUpdatesMenu")));
    ASSERT_TRUE(waitFor([&] { return server.hits(kVersion) == 1; }, QStringLiteral("the version asked for")));
    const std::optional<ScreenControl> cancel = waitForControl(QStringLiteral("PB_Cancel"));
    ASSERT_TRUE(cancel);
    ASSERT_TRUE(waitForMapped(cancel->window));
    ASSERT_TRUE(click(cancel->centre()));
    ASSERT_TRUE(waitFor([&] { return !control(QStringLiteral("Dlg_Progress")); },
                        QStringLiteral("the progress window closed"), 5000));
    // Nothing comes later either: no alert, the main window alone.
    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    EXPECT_EQ(windows().size(), 1u);
    ASSERT_TRUE(quit());
}

// Help > What's new? and the support chat (Ctrl+A selects each page), the user guide handed to the system
// opener, and Help > About with its tools menu: the licence agreement (Ctrl+A again) and Restore Factory
// Settings.
TEST_F(InfoRealInput, NewsSupportChatGuideAndAboutTools) {
    settings()[QStringLiteral("Connections=")] = QStringLiteral("2");
    extraSettingsLines() << QStringLiteral("/URLHistory=\thttps://kept.example/");
    ASSERT_TRUE(launch());
    // The browser engine and the graphics driver its pages share a context with come in with the first
    // web window, not before.
    EXPECT_FALSE(applicationMaps(QStringLiteral("libQt6WebEngine"))) << "the engine is mapped at launch";
    EXPECT_FALSE(applicationMaps(QStringLiteral("_dri.so"))) << "a graphics driver is loaded at launch";

    // Help > What's new?: the news of this version; Ctrl+A selects the page.
    ASSERT_TRUE(chooseMenuItem(QStringLiteral("HelpMenu"), QStringLiteral("HelpWhatsNewMenu")));
    // With no window manager X may show the first web window elsewhere than the application placed it;
    // moved (as a user drags it), both agree. A new window gets the keyboard from a click into it, and
    // the page loads when it does.
    ASSERT_TRUE(moveWindowUntil(QStringLiteral("What's new?"), {300, 300}, QStringLiteral("StaticText7"),
                                [](const ScreenControl& c) { return c.rect.y() > 700; }));
    ASSERT_TRUE(clickControl(QStringLiteral("StaticText7"), 1, QStringLiteral("What's new?")));
    ASSERT_TRUE(waitFor([&] { return server.hits(kNews) >= 1; }, QStringLiteral("the news page requested")));
    const QUrlQuery news(QString::fromLatin1(server.requestsTo(kNews).first().query()));
    EXPECT_EQ(news.queryItemValue(QStringLiteral("toversion")), QStringLiteral("3.4.8")) << news.toString().toStdString();
    ASSERT_TRUE(waitFor([&] { return !control(QStringLiteral("Progress_Wheel"), QStringLiteral("What's new?")); },
                        QStringLiteral("the news page loaded")));
    selectAllIn(QStringLiteral("What's new?"), QStringLiteral("HTML_Viewer"), "news");
    EXPECT_TRUE(applicationMaps(QStringLiteral("libQt6WebEngineCore")));
    ASSERT_TRUE(clickButton(QStringLiteral("Close"), QStringLiteral("What's new?")));
    ASSERT_TRUE(waitFor([&] { return !control(QStringLiteral("PB_Close"), QStringLiteral("What's new?")); },
                        QStringLiteral("the news window to close")));

    // Help > Help: the support chat; Ctrl+A selects its page.
    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(chooseMenuItem(QStringLiteral("HelpMenu"), QStringLiteral("HelpSupportMenu")));
    ASSERT_TRUE(waitFor([&] { return server.hits(kChat) >= 1; }, QStringLiteral("the chat page requested")));
    selectAllIn(QStringLiteral("Help"), QStringLiteral("HTMLViewer1"), "chat");
    screenshot(QStringLiteral("chat"));

    // The user guide goes to the system's opener.
    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(chooseMenuItem(QStringLiteral("HelpMenu"), QStringLiteral("HelpAppMenu")));
    ASSERT_TRUE(waitFor([&] { return !opened().isEmpty(); }, QStringLiteral("the guide handed to the opener")));
    const QUrl guide(opened().first());
    EXPECT_TRUE(guide.isLocalFile()) << guide.toString().toStdString();
    EXPECT_TRUE(QFile::exists(guide.toLocalFile())) << guide.toString().toStdString();
    EXPECT_TRUE(guide.toLocalFile().endsWith(QStringLiteral(".html"))) << guide.toString().toStdString();

    // Help > About, then its tools menu: License Agreement shows the maker's page.
    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(chooseMenuItem(QStringLiteral("HelpMenu"), QStringLiteral("AppleAboutMenu")));
    ASSERT_TRUE(waitForControl(QStringLiteral("ST_Version")));
    ASSERT_TRUE(clickControl(QStringLiteral("CV_Tools")));
    ASSERT_TRUE(clickControl(QStringLiteral("License Agreement")));
    ASSERT_TRUE(clickControl(QStringLiteral("StaticText7"), 1, QStringLiteral("License Agreement")));
    ASSERT_TRUE(waitFor([&] { return server.hits(kLicence) >= 1; }, QStringLiteral("the licence page requested")));
    ASSERT_TRUE(waitFor([&] { return !control(QStringLiteral("Progress_Wheel"), QStringLiteral("License Agreement")); },
                        QStringLiteral("the licence page loaded")));
    selectAllIn(QStringLiteral("License Agreement"), QStringLiteral("HTML_Viewer"), "licence");
    ASSERT_TRUE(clickButton(QStringLiteral("Close"), QStringLiteral("License Agreement")));
    ASSERT_TRUE(waitFor([&] { return !control(QStringLiteral("PB_Close"), QStringLiteral("License Agreement")); },
                        QStringLiteral("the licence window to close")));

    // Tools > Restore Factory Settings, confirmed with OK: the defaults are saved at once.
    ASSERT_TRUE(clickControl(QStringLiteral("CV_Tools")));
    ASSERT_TRUE(clickControl(QStringLiteral("Restore Factory Settings")));
    ASSERT_TRUE(clickButton(QStringLiteral("OK")));
    ASSERT_TRUE(waitFor([&] { return settingsValues(QStringLiteral("Connections=")) == QStringList{QStringLiteral("6")}; },
                        QStringLiteral("the factory settings saved")));

    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(quit());
    EXPECT_EQ(settingsValues(QStringLiteral("Connections=")), QStringList{QStringLiteral("6")});
    EXPECT_EQ(settingsValues(QStringLiteral("/URLHistory=")), QStringList{QStringLiteral("https://kept.example/")})
        << "the history is no setting";
}

// Run as root (a container, a bare machine), with the browser engine's sandbox left to the application:
// Help > What's new? opens its page while a crawl runs, and the crawl goes on to its end.
TEST_F(InfoRealInput, WhatsNewOpensAsRootWhileACrawlRuns) {
    if (::geteuid() != 0) GTEST_SKIP() << "only as root";
    leaveEngineSandboxToTheApplication();
    settings()[QStringLiteral("Connections=")] = QStringLiteral("2");
    const int pages = 8;
    const QString start = serveSlowSite(pages, 4000);
    ASSERT_FALSE(start.isEmpty());
    ASSERT_TRUE(launch());
    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(type(start));
    ASSERT_TRUE(clickControl(QStringLiteral("DumpButton")));
    ASSERT_TRUE(
        waitForControl(QStringLiteral("StopButton"), [](const ScreenControl& c) { return c.enabled; }));

    ASSERT_TRUE(chooseMenuItem(QStringLiteral("HelpMenu"), QStringLiteral("HelpWhatsNewMenu")));
    ASSERT_TRUE(moveWindowUntil(QStringLiteral("What's new?"), {300, 300}, QStringLiteral("StaticText7"),
                                [](const ScreenControl& c) { return c.rect.y() > 700; }));
    ASSERT_TRUE(clickControl(QStringLiteral("StaticText7"), 1, QStringLiteral("What's new?")));
    ASSERT_TRUE(
        waitFor([&] { return !control(QStringLiteral("Progress_Wheel"), QStringLiteral("What's new?")); },
                QStringLiteral("the news page loaded")));
    const std::optional<ScreenControl> stop = control(QStringLiteral("StopButton"));
    EXPECT_TRUE(stop && stop->enabled) << "the crawl still runs";

    const auto pagesSaved = [&] {
        int html = 0;
        for (const QString& f : savedFiles())
            if (f.endsWith(QLatin1String(".html"))) ++html;
        return html;
    };
    ASSERT_TRUE(waitFor([&] { return pagesSaved() == pages + 1; },
                        QStringLiteral("every page of the crawl saved"), 120000));
    ASSERT_TRUE(
        waitForControl(QStringLiteral("DumpButton"), [](const ScreenControl& c) { return c.enabled; }));
    QFile log(dataFolder() + QStringLiteral("/Error Logs/") +
              QDate::currentDate().toString(QStringLiteral("'Error Log 'yyyy-MM-dd'.log'")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()).count(QStringLiteral("without the browser engine's sandbox")),
              1);

    ASSERT_TRUE(clickButton(QStringLiteral("Close"), QStringLiteral("What's new?")));
    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(quit());
}

} // namespace
