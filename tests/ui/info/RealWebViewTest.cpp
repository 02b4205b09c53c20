// The one test with the real browser engine, opened from the built web engine module as the program
// opens it: the web view of the information windows loads a local page offscreen and reports the
// completed document, and reports a renderer that dies as a failed load. Without the module a web window
// still opens, and says why it shows no page.
#include "support/ScriptedHttpServer.h"
#include "ui/info/MakerServer.h"
#include "ui/info/WebEngineModule.h"
#include "ui/info/WebView.h"

#include <QFile>
#include <QLabel>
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

// The module this build made; the test executable does not lie beside it.
class BuiltModule {
public:
    BuiltModule() { WebEngineModule::setPath(QStringLiteral(HV_WEB_MODULE)); }
    ~BuiltModule() { WebEngineModule::setPath({}); }
};

// The page object the view shows, reached as any program would without linking the engine.
QObject* pageOf(IWebView& view) {
    for (QObject* child : view.widget()->findChildren<QObject*>())
        if (child->inherits("QWebEnginePage")) return child;
    return nullptr;
}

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

    BuiltModule module;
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

    BuiltModule module;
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

TEST(RealWebView, WithoutTheModuleAWebWindowSaysWhyAndEachLoadFails) {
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
