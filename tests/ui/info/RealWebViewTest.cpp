// The tests with the real browser engine, opened from the built web engine module as the program
// opens it: the web view of the information windows loads a local page offscreen and reports the
// completed document, and reports a renderer that dies as a failed load; a page reaches the maker's
// server and no other service of this machine, whatever name or kind of request it uses. Without the
// module a web window still opens, and says why it shows no page.
#include "RealWebViewFixture.h"

#include "support/ScriptedHttpServer.h"
#include "ui/info/MakerServer.h"
#include "ui/info/WebEngineModule.h"
#include "ui/info/WebView.h"

#include <QFile>
#include <QHostInfo>
#include <QLabel>
#include <QNetworkInterface>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <csignal>

namespace {

bool mapsWebEngine() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

// The page object the view shows, reached as any program would without linking the engine.
QObject* pageOf(IWebView& view) {
    for (QObject* child : view.widget()->findChildren<QObject*>())
        if (child->inherits("QWebEnginePage")) return child;
    return nullptr;
}

TEST_F(RealWebView, LoadsALocalPageAndReportsTheCompletedDocument) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile page(dir.filePath("page.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><head><title>Local</title></head><body><p>Hello</p></body></html>");
    page.close();

    QWidget window;
    window.resize(400, 300);
    std::unique_ptr<IWebView> view = WebViews::create(&window);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(mapsWebEngine()) << "the view is the engine's, opened from the module";
    QList<bool> results;
    view->loadFinished = [&](bool ok) { results << ok; };
    window.show();
    view->load(QUrl::fromLocalFile(page.fileName()));
    EXPECT_EQ(view->url(), QUrl::fromLocalFile(page.fileName()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, 120000)) << "no load result";
    EXPECT_TRUE(results.first());
    view->edit(IWebView::Edit::SelectAll);

    // A renderer that dies is a failed load; the view loads again afterwards.
    QObject* engine = pageOf(*view);
    ASSERT_NE(engine, nullptr);
    const qint64 renderer = engine->property("renderProcessPid").toLongLong();
    ASSERT_GT(renderer, 0);
    results.clear();
    ASSERT_EQ(::kill(pid_t(renderer), SIGKILL), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, 60000))
        << "the renderer's end went unnoticed";
    EXPECT_EQ(results, QList<bool>{false});
    results.clear();
    view->load(QUrl::fromLocalFile(page.fileName()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, 120000))
        << "no load after the renderer ended";
    EXPECT_TRUE(results.last());
}

TEST_F(RealWebView, APageReachesNoOtherServiceOfThisMachine) {
    // What the maker's page loads in frames, pictures and requests of its own may not reach a service on
    // this machine that is not the maker's server, nor a page of another server in a frame.
    ScriptedHttpServer site, local;
    ASSERT_TRUE(site.start());
    ASSERT_TRUE(local.start());
    local.page("/frame", "<html><body>framed</body></html>");
    local.page("/picture", "", "image/gif");
    local.page("/asked", "answer", "text/plain");
    const QByteArray frame = local.url("/frame").toUtf8();
    maker.page("/reach/", "<html><body><iframe src=\"" + frame + "\"></iframe><iframe src=\"" +
                              site.url("/inner").toUtf8() + "\"></iframe><img src=\"" +
                              local.url("/picture").toUtf8() +
                              "\"><script>try { var r = new XMLHttpRequest(); r.open('GET', '" +
                              local.url("/asked").toUtf8() +
                              "', false); r.send(); } catch (e) {}</script></body></html>");
    site.page("/inner", "<html><body>framed</body></html>");

    QWidget window;
    window.resize(400, 300);
    std::unique_ptr<IWebView> view = WebViews::create(&window);
    QList<bool> results;
    view->loadFinished = [&](bool ok) { results << ok; };
    window.show();
    view->load(maker.url(QStringLiteral("/reach/")));
    // The page's load ends once its frames and pictures have been fetched or refused.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, 120000)) << "no load result";
    EXPECT_TRUE(results.first());
    EXPECT_EQ(maker.hits("/reach/"), 1);
    EXPECT_EQ(site.hits("/inner"), 0) << "a frame of another page than the maker's";
    EXPECT_TRUE(local.requests().isEmpty()) << local.requests().first().path.toStdString();
}

TEST_F(RealWebView, EachKindOfRequestReachesTheMakersServerAndNoOtherNameOfThisMachine) {
    // The page tries every kind of request a page can make of its own against a local service, under
    // each name that leads there, and the same kinds against the maker's stand-in (whose answers show
    // the page ran): the service hears nothing, the stand-in everything, but only under its own name.
    LocalService local;
    ASSERT_NE(local.port(), 0);
    maker.page("/kinds/style.css", "p { color: red; }", "text/css");
    maker.page("/kinds/picture.gif", "", "image/gif");
    maker.page("/kinds/fetched", "answer", "text/plain");
    maker.page("/kinds/events", "data: one\n\n", "text/event-stream");
    maker.page("/kinds/worker", "answer", "text/plain");
    maker.page("/kinds/other-name", "answer", "text/plain");

    const QString port = QString::number(local.port());
    QStringList names = {QStringLiteral("127.0.0.1"),    QStringLiteral("localhost."),
                         QStringLiteral("a.localhost."), QStringLiteral("localhost"),
                         QStringLiteral("[::1]"),        QHostInfo::localHostName()};
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) names << a.toString();
    QStringList bases;
    for (const QString& name : names)
        bases << QStringLiteral("//%1:%2/kinds").arg(name, port);
    bases << QStringLiteral("//127.0.0.1:%1/kinds").arg(maker.port());
    // The stand-in's certificate holds this name too; only the configured one is the maker's.
    const QString otherName = QStringLiteral("https://localhost:%1/kinds/other-name").arg(maker.port());

    QByteArray head, body, script, worker;
    for (const QString& b : bases) {
        const bool toMaker = b.endsWith(QLatin1Char(':') + QString::number(maker.port()) + "/kinds");
        const QByteArray http = ((toMaker ? "https:" : "http:") + b).toUtf8();
        const QByteArray ws = ((toMaker ? "wss:" : "ws:") + b).toUtf8();
        head += "<link rel=\"stylesheet\" href=\"" + http + "/style.css\">";
        head += "<link rel=\"preconnect\" href=\"" + http + "\"><link rel=\"prefetch\" href=\"" + http +
                "/next\">";
        body += "<img src=\"" + http + "/picture.gif\">";
        script += "attempt('" + http + "', '" + ws + "');";
        worker += "fetch('" + http + "/worker').catch(function () {});";
    }
    maker.page("/kinds/page",
               "<html><head>" + head + "</head><body>" + body +
                   "<script>function attempt(http, ws) {"
                   " fetch(http + '/fetched').catch(function () {});"
                   " try { new EventSource(http + '/events'); } catch (e) {}"
                   " try { new WebSocket(ws + '/socket'); } catch (e) {}"
                   " try { var r = new XMLHttpRequest(); r.open('GET', http + '/fetched'); r.send(); } "
                   "catch (e) {} }" +
                   script + "new Worker(URL.createObjectURL(new Blob([\"" + worker + "\"])));" + "fetch('" +
                   otherName.toUtf8() + "').catch(function () {});</script></body></html>");

    QWidget window;
    window.resize(400, 300);
    std::unique_ptr<IWebView> view = WebViews::create(&window);
    QList<bool> results;
    view->loadFinished = [&](bool ok) { results << ok; };
    window.show();
    view->load(maker.url(QStringLiteral("/kinds/page")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, 120000)) << "no load result";
    EXPECT_TRUE(results.first());
    const QByteArrayList kinds = {"/kinds/style.css", "/kinds/picture.gif", "/kinds/fetched",
                                  "/kinds/events",    "/kinds/socket",      "/kinds/worker"};
    const bool reached = QTest::qWaitFor(
        [&] {
            for (const QByteArray& k : kinds)
                if (maker.hits(k) == 0) return false;
            return maker.hits("/kinds/fetched") >= 2;
        },
        60000);
    EXPECT_TRUE(reached);
    for (const QByteArray& k : kinds)
        EXPECT_GT(maker.hits(k), 0) << "the maker's server missed " << k.constData();
    // What went out to the local service would have arrived by now.
    QTest::qWait(1500);
    EXPECT_EQ(local.connections(), 0) << local.heard().join(" | ").toStdString();
    EXPECT_EQ(maker.hits("/kinds/other-name"), 0) << "the maker's stand-in reached under another name";
}

TEST_F(RealWebView, AMakersServiceWorkerReachesNoOtherService) {
    // A service worker runs apart from the page that started it; its requests are held to the same rule.
    LocalService local;
    ASSERT_NE(local.port(), 0);
    QByteArray fetches;
    for (const char* name : {"localhost.", "a.localhost.", "127.0.0.1"})
        fetches += "fetch('http://" + QByteArray(name) + ':' + QByteArray::number(local.port()) +
                   "/from-worker').catch(function () {});";
    maker.page("/sw/worker.js",
               "self.addEventListener('install', function () {" + fetches +
                   "fetch('/sw/from-worker').catch(function () {}); });",
               "text/javascript");
    maker.page("/sw/from-worker", "answer", "text/plain");
    maker.page("/sw/started", "<html><body><script>navigator.serviceWorker.register('/sw/worker.js');"
                              "</script></body></html>");

    QWidget window;
    window.resize(400, 300);
    std::unique_ptr<IWebView> view = WebViews::create(&window);
    window.show();
    view->load(maker.url("/sw/started"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return maker.hits("/sw/from-worker") > 0; }, 60000))
        << "the worker did not run";
    QTest::qWait(1500);
    EXPECT_EQ(local.connections(), 0) << local.heard().join(" | ").toStdString();
}

TEST_F(RealWebView, NothingMovesTheWindowsPageToAnotherService) {
    // The maker's page redirected, a script's move, a refresh and a form, each towards a local service.
    LocalService local;
    ASSERT_NE(local.port(), 0);
    const QByteArray target = "http://localhost.:" + QByteArray::number(local.port()) + "/moved";
    maker.redirect("/moves/redirected", target);
    maker.page("/moves/scripted",
               "<html><body><script>location.href = '" + target + "';</script></body></html>");
    maker.page("/moves/refreshed", "<html><head><meta http-equiv=\"refresh\" content=\"0; url=" + target +
                                       "\"></head><body></body></html>");
    maker.page("/moves/form", "<html><body><form method=\"post\" action=\"" + target +
                                  "\"></form><script>document.forms[0].submit();</script></body></html>");

    QWidget window;
    window.resize(400, 300);
    std::unique_ptr<IWebView> view = WebViews::create(&window);
    window.show();
    for (const char* path : {"/moves/redirected", "/moves/scripted", "/moves/refreshed", "/moves/form"}) {
        view->load(maker.url(QString::fromLatin1(path)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return maker.hits(path) > 0; }, 60000)) << path;
        QTest::qWait(1000);
    }
    EXPECT_EQ(local.connections(), 0) << local.heard().join(" | ").toStdString();
}

TEST_F(RealWebView, WithoutTheModuleAWebWindowSaysWhyAndEachLoadFails) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile notALibrary(dir.filePath(WebEngineModule::fileName()));
    ASSERT_TRUE(notALibrary.open(QIODevice::WriteOnly));
    notALibrary.write("not a library");
    notALibrary.close();
    for (const QString& path :
         {dir.filePath(QStringLiteral("missing/") + WebEngineModule::fileName()), notALibrary.fileName()}) {
        WebEngineModule::setPath(path);
        QWidget window;
        std::unique_ptr<IWebView> view = WebViews::create(&window);
        WebEngineModule::setPath({});
        ASSERT_NE(view, nullptr) << path.toStdString();
        auto* label = qobject_cast<QLabel*>(view->widget());
        ASSERT_NE(label, nullptr) << path.toStdString();
        EXPECT_TRUE(label->text().contains(QStringLiteral("web engine module could not be opened")))
            << label->text().toStdString();
        EXPECT_TRUE(label->text().contains(path)) << label->text().toStdString();
        QList<bool> results;
        view->loadFinished = [&](bool ok) { results << ok; };
        view->load(QUrl(QStringLiteral("https://maker.example.org/news")));
        view->edit(IWebView::Edit::SelectAll);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, 5000));
        EXPECT_EQ(results, QList<bool>{false});
    }
}

} // namespace
