#include "ui/info/WebView.h"

#include "app/AppServices.h"
#include "app/core/Main.h"
#include "ui/info/MakerServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <unistd.h>

namespace {

WebViews::Factory g_factory;
bool g_withoutSandbox = false;

// This machine and the networks only it can reach: loopback, private and link-local ranges, and the
// names that stand for them.
bool isLocalNetworkHost(const QString& name) {
    const QString host = name.toLower();
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))) return true;
    QHostAddress address;
    if (!address.setAddress(host)) return false;
    bool isV4 = false;
    const QHostAddress v4(address.toIPv4Address(&isV4));
    if (isV4) address = v4;
    if (address.isLoopback() || address.isLinkLocal() || address.isSiteLocal() ||
        address.isUniqueLocalUnicast() || address.isBroadcast() || address.isMulticast())
        return true;
    static const char* const ranges[] = {"0.0.0.0/8",     "10.0.0.0/8",     "100.64.0.0/10",
                                         "172.16.0.0/12", "192.168.0.0/16", "::/128"};
    for (const char* range : ranges)
        if (address.isInSubnet(QHostAddress::parseSubnet(QString::fromLatin1(range)))) return true;
    return false;
}

void logOnce(bool& done, const QString& tag, const QString& what) {
    if (done) return;
    done = true;
    if (Main* app = App()) app->Log_Exception(tag, what);
}

class GuardedPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        // A frame is held to the maker's pages whatever moves it, so that nothing framed in a maker's page
        // reaches elsewhere. What the program itself loads into the view is left alone; the page's own
        // moves of the main frame are held to the maker's host.
        if (!isMainFrame) return WebViews::mayRequest(url, true);
        if (type == NavigationTypeTyped || type == NavigationTypeReload || type == NavigationTypeBackForward)
            return true;
        if (WebViews::mayNavigate(url)) return true;
        if (WebViews::opensOutside(url, type == NavigationTypeLinkClicked)) AppServices::openUrl(url);
        return false;
    }
};

// Sees every request of the view's pages below the main frame, also those no navigation check sees
// (pictures, scripts, a script's own requests, a frame's redirects).
class RequestGuard : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const auto type = info.resourceType();
        if (type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
            type == QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadMainFrame)
            return;
        const bool frame = type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame ||
                           type == QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadSubFrame;
        if (!WebViews::mayRequest(info.requestUrl(), frame)) info.block(true);
    }
};

class EngineView : public IWebView {
public:
    explicit EngineView(QWidget* parent) : m_view(new QWebEngineView(parent)) {
        auto* page = new GuardedPage(m_view);
        page->setUrlRequestInterceptor(new RequestGuard(page));
        QWebEngineSettings* s = page->settings();
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        m_view->setPage(page);
        // The view outlives this object (its window deletes it later), so its signals end with this one.
        QObject::connect(m_view, &QWebEngineView::loadFinished, &m_alive, [this](bool ok) {
            if (loadFinished) loadFinished(ok);
        });
        // A renderer that dies leaves the page as a failed load: the window stays, and shows it.
        QObject::connect(page, &QWebEnginePage::renderProcessTerminated, &m_alive,
                         [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                             if (status == QWebEnginePage::NormalTerminationStatus) return;
                             static bool told = false;
                             logOnce(told, QStringLiteral("[WebViews] renderProcessTerminated (event)"),
                                     QStringLiteral("The web page's renderer ended (status %1, exit code %2)")
                                         .arg(int(status))
                                         .arg(exitCode));
                             if (loadFinished) loadFinished(false);
                         });
        static bool toldSandbox = false;
        if (g_withoutSandbox)
            logOnce(
                toldSandbox, QStringLiteral("[WebViews] create (method)"),
                QStringLiteral("Web pages run without the browser engine's sandbox: Harvelon runs as root"));
    }
    QWidget* widget() override { return m_view; }
    void load(const QUrl& url) override {
        m_url = url;
        if (m_view) m_view->load(url);
    }
    QUrl url() const override { return m_url; }
    void edit(Edit command) override {
        if (!m_view) return;
        static const QWebEnginePage::WebAction actions[] = {QWebEnginePage::Cut, QWebEnginePage::Copy,
                                                            QWebEnginePage::Paste, QWebEnginePage::Unselect,
                                                            QWebEnginePage::SelectAll};
        // "Clear" deletes the selection in an editable field; elsewhere there is nothing to clear.
        if (command == Edit::Clear) {
            m_view->page()->runJavaScript(QStringLiteral("document.execCommand('delete')"));
            return;
        }
        m_view->page()->triggerAction(actions[int(command)]);
    }

private:
    QPointer<QWebEngineView> m_view; // owned by its parent window
    QUrl m_url;
    QObject m_alive;
};

} // namespace

namespace WebViews {

void prepareEngine() {
    if (::geteuid() != 0) return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    g_withoutSandbox = true;
}

Factory setFactory(Factory factory) {
    Factory previous = std::move(g_factory);
    g_factory = std::move(factory);
    return previous;
}

std::unique_ptr<IWebView> create(QWidget* parent) {
    if (g_factory) return g_factory(parent);
    return std::make_unique<EngineView>(parent);
}

bool mayNavigate(const QUrl& url) {
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           url.host().toLower() == MakerServer::host() &&
           QUrl(MakerServer::secureAddress()).port(443) == url.port(443);
}

bool mayRequest(const QUrl& url, bool frame) {
    if (mayNavigate(url)) return true;
    if (frame) return false;
    if (url.isLocalFile() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        return false;
    return !isLocalNetworkHost(url.host());
}

bool opensOutside(const QUrl& url, bool linkClicked) {
    const QString scheme = url.scheme().toLower();
    return linkClicked && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace WebViews
