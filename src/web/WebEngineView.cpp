// The web engine module: the one place that links the browser engine. It makes the information windows'
// web views, keeping their pages where the program's rules (reached through WebEngineHost) allow.
#include "ui/info/WebEngineModule.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

void logOnce(const WebEngineHost& host, bool& done, const QString& tag, const QString& what) {
    if (done) return;
    done = true;
    if (host.log) host.log(tag, what);
}

class GuardedPage : public QWebEnginePage {
public:
    GuardedPage(const WebEngineHost& host, QWebEngineProfile* profile, QObject* parent)
        : QWebEnginePage(profile, parent), m_host(host) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        // A frame is held to the maker's pages whatever moves it, so that nothing framed in a maker's page
        // reaches elsewhere. What the program itself loads into the view is left alone; the page's own
        // moves of the main frame are held to the maker's host.
        if (!isMainFrame) return m_host.mayRequest(url, true);
        if (type == NavigationTypeTyped || type == NavigationTypeReload || type == NavigationTypeBackForward)
            return true;
        if (m_host.mayNavigate(url)) return true;
        if (m_host.opensOutside(url, type == NavigationTypeLinkClicked)) m_host.openOutside(url);
        return false;
    }

private:
    const WebEngineHost& m_host;
};

// Sees every request of the views' pages below the main frame before it goes out, also those no
// navigation check sees (pictures, styles, scripts, a script's own requests and event streams, web
// socket handshakes, a frame's redirects, a worker's requests).
class RequestGuard : public QWebEngineUrlRequestInterceptor {
public:
    RequestGuard(const WebEngineHost& host, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), m_host(host) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const auto type = info.resourceType();
        if (type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
            type == QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadMainFrame)
            return;
        const bool frame = type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame ||
                           type == QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadSubFrame;
        if (!m_host.mayRequest(info.requestUrl(), frame)) info.block(true);
    }

private:
    const WebEngineHost& m_host;
};

// The profile of every view's page, its guard set once: on the profile rather than on each page, it
// also sees the requests of what runs apart from any one page (a service worker).
QWebEngineProfile* guardedProfile(const WebEngineHost& host) {
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    static bool guarded = false;
    if (!guarded) {
        profile->setUrlRequestInterceptor(new RequestGuard(host, profile));
        guarded = true;
    }
    return profile;
}

class EngineView : public IWebView {
public:
    EngineView(QWidget* parent, const WebEngineHost& host) : m_view(new QWebEngineView(parent)) {
        auto* page = new GuardedPage(host, guardedProfile(host), m_view);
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
                         [this, &host](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                             if (status == QWebEnginePage::NormalTerminationStatus) return;
                             static bool told = false;
                             logOnce(host, told, QStringLiteral("[WebViews] renderProcessTerminated (event)"),
                                     QStringLiteral("The web page's renderer ended (status %1, exit code %2)")
                                         .arg(int(status))
                                         .arg(exitCode));
                             if (loadFinished) loadFinished(false);
                         });
        static bool toldSandbox = false;
        if (host.withoutSandbox)
            logOnce(
                host, toldSandbox, QStringLiteral("[WebViews] create (method)"),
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

extern "C" Q_DECL_EXPORT int harvelonWebInterface() {
    return WebEngineModule::kInterface;
}

extern "C" Q_DECL_EXPORT IWebView* harvelonWebCreate(QWidget* parent, const WebEngineHost* host) {
    return new EngineView(parent, *host);
}
