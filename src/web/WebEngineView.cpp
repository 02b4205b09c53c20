// The web engine module: the one place that links the browser engine. It makes the information windows'
// web views, keeping their pages where the program's rules (reached through WebEngineHost) allow.
#include "ui/info/WebEngineModule.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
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

constexpr char kEngineSwitches[] = "QTWEBENGINE_CHROMIUM_FLAGS";

// The engine's switches as the engine reads them from its variable: split at spaces, a double-quoted
// part kept whole.
QStringList splitSwitches(const QString& line) {
    QStringList out;
    QString current;
    bool quoted = false, open = false;
    for (const QChar c : line) {
        if (c == u'"') {
            quoted = !quoted;
            open = true;
        } else if (c == u' ' && !quoted) {
            if (open) out << current;
            current.clear();
            open = false;
        } else {
            current += c;
            open = true;
        }
    }
    if (open) out << current;
    return out;
}

QString joinSwitches(const QStringList& switches) {
    QStringList out;
    for (const QString& s : switches)
        out << (s.contains(u' ') ? u'"' + s + u'"' : s);
    return out.join(u' ');
}

// The switches given to the engine so far: its variable, else what follows "--webEngineArgs" among the
// program's arguments (the engine reads those only when the variable is not set).
QStringList givenSwitches() {
    if (qEnvironmentVariableIsSet(kEngineSwitches))
        return splitSwitches(qEnvironmentVariable(kEngineSwitches));
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments[i].compare(QLatin1String("--webEngineArgs"), Qt::CaseInsensitive) == 0)
            return arguments.mid(i + 1);
    return {};
}

// The request guard sees what a page asks for, but not all that the engine sends: a redirect is judged
// only after the engine has begun to follow it, and peer connections (STUN and TURN over UDP, TCP and
// TLS) and WebTransport sessions (QUIC) pass no guard at all. So before the engine starts, it is told
// that no name or address but the maker's server (its host and port) exists, which holds for every
// connection it opens over TCP and QUIC, whatever asked for it; that peer connections send no UDP but
// through a proxy (there is none); and that pages and workers have no WebTransport.
void restrictEngine(const WebEngineHost& host) {
    const QUrl server = host.makersServer();
    QString hostPort = server.host().toLower();
    if (hostPort.contains(u':')) hostPort = u'[' + hostPort + u']';
    hostPort += u':' + QString::number(server.port(443));

    QStringList switches = givenSwitches();
    QStringList disabledFeatures;
    const QString disabledPrefix = QStringLiteral("--disable-blink-features=");
    for (auto it = switches.begin(); it != switches.end();) {
        if (it->startsWith(disabledPrefix)) {
            disabledFeatures << it->mid(disabledPrefix.size()).split(u',', Qt::SkipEmptyParts);
            it = switches.erase(it);
        } else if (it->startsWith(QLatin1String("--host-resolver-rules=")) ||
                   it->startsWith(QLatin1String("--force-webrtc-ip-handling-policy="))) {
            it = switches.erase(it);
        } else {
            ++it;
        }
    }
    disabledFeatures << QStringLiteral("WebTransport");
    switches << QStringLiteral("--host-resolver-rules=MAP %1 %1, MAP * ~NOTFOUND").arg(hostPort)
             << QStringLiteral("--force-webrtc-ip-handling-policy=disable_non_proxied_udp")
             << disabledPrefix + disabledFeatures.join(u',');
    qputenv(kEngineSwitches, joinSwitches(switches).toUtf8());
}

// Runs in every frame before its page's own scripts: the page finds no peer connection and no
// WebTransport to ask for. The engine's switches above hold whatever a page finds elsewhere.
QWebEngineScript withoutPeersOrTransports() {
    QWebEngineScript script;
    script.setName(QStringLiteral("harvelon-no-peers"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QStringLiteral(
        "(function () { Object.getOwnPropertyNames(window).forEach(function (name) {"
        " if (/^(webkit)?RTC|^WebTransport/.test(name)) { try { delete window[name]; } catch (e) {} } });"
        " })();"));
    return script;
}

// The profile of every view's page, readied once: on the profile rather than on each page, its guard
// also sees the requests of what runs apart from any one page (a service worker).
QWebEngineProfile* guardedProfile(const WebEngineHost& host) {
    static QWebEngineProfile* profile = [&host] {
        restrictEngine(host);
        QWebEngineProfile* p = QWebEngineProfile::defaultProfile();
        p->setUrlRequestInterceptor(new RequestGuard(host, p));
        p->scripts()->insert(withoutPeersOrTransports());
        return p;
    }();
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
