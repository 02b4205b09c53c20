// The one test with the real browser engine: the web view of the information windows loads a local
// page offscreen and reports the completed document, and reports a renderer that dies as a failed load.
#include "support/ScriptedHttpServer.h"
#include "ui/info/MakerServer.h"
#include "ui/info/WebView.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(RealWebView, LoadsALocalPageAndReportsTheCompletedDocument) {
    // Headless and as root: no GPU, no sandbox for the engine's helper processes.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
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
    QList<bool> results;
    view->loadFinished = [&](bool ok) { results << ok; };
    window.show();
    view->load(QUrl::fromLocalFile(page.fileName()));
    EXPECT_EQ(view->url(), QUrl::fromLocalFile(page.fileName()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, 120000)) << "no load result";
    EXPECT_TRUE(results.first());
    view->edit(IWebView::Edit::SelectAll);

    // A renderer that dies is a failed load; the view loads again afterwards.
    auto* engine = qobject_cast<QWebEngineView*>(view->widget());
    ASSERT_NE(engine, nullptr);
    const qint64 renderer = engine->page()->renderProcessPid();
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

TEST(RealWebView, APageReachesNoOtherServiceOfThisMachine) {
    // The window's own page may lie anywhere; what that page loads in frames, pictures and requests of
    // its own may not reach a service on this machine that is not the maker's server.
    MakerServer::setAddress("https://maker.example.org");
    ScriptedHttpServer site, local;
    ASSERT_TRUE(site.start());
    ASSERT_TRUE(local.start());
    local.page("/frame", "<html><body>framed</body></html>");
    local.page("/picture", "", "image/gif");
    local.page("/asked", "answer", "text/plain");
    const QByteArray frame = local.url("/frame").toUtf8();
    site.page(
        "/", "<html><body><iframe src=\"" + frame + "\"></iframe><iframe src=\"" +
                 site.url("/inner").toUtf8() + "\"></iframe><img src=\"" + local.url("/picture").toUtf8() +
                 "\"><script>try { var r = new XMLHttpRequest(); r.open('GET', '" +
                 local.url("/asked").toUtf8() + "', false); r.send(); } catch (e) {}</script></body></html>");
    site.page("/inner", "<html><body>framed</body></html>");

    QWidget window;
    window.resize(400, 300);
    std::unique_ptr<IWebView> view = WebViews::create(&window);
    QList<bool> results;
    view->loadFinished = [&](bool ok) { results << ok; };
    window.show();
    view->load(QUrl(site.url("/")));
    // The page's load ends once its frames and pictures have been fetched or refused.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, 120000)) << "no load result";
    EXPECT_TRUE(results.first());
    EXPECT_EQ(site.hits("/"), 1);
    EXPECT_EQ(site.hits("/inner"), 0) << "a frame of another page than the maker's";
    EXPECT_TRUE(local.requests().isEmpty()) << local.requests().first().path.toStdString();
    MakerServer::setAddress({});
}

} // namespace
