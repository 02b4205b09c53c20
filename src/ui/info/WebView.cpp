#include "ui/info/WebView.h"

#include "app/AppServices.h"
#include "app/Main.h"
#include "ui/info/MakerServer.h"
#include "ui/info/WebEngineModule.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <unistd.h>

namespace {

WebViews::Factory g_factory;

// Whether url lies on the maker's server: its host and port, over HTTPS (or, for a web socket, its
// secure form).
bool onMakersServer(const QUrl& url, bool socket) {
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https") || (socket && scheme == QLatin1String("wss"));
    return secure && !url.host().isEmpty() && url.host().toLower() == MakerServer::host() &&
           QUrl(MakerServer::secureAddress()).port(443) == url.port(443);
}

void logOnce(bool& done, const QString& tag, const QString& what) {
    if (done) return;
    done = true;
    if (Main* app = App()) app->Log_Exception(tag, what);
}

// What the web engine module is given of the program.
WebEngineHost g_host{
    &WebViews::mayNavigate,
    &WebViews::mayRequest,
    &WebViews::opensOutside,
    [](const QUrl& url) { AppServices::openUrl(url); },
    [](const QString& tag, const QString& what) {
        if (Main* app = App()) app->Log_Exception(tag, what);
    },
    [] { return QUrl(MakerServer::secureAddress()); },
};

// Stands in for the page when the web engine module cannot be opened: the window opens and says why, and
// each load fails.
class UnavailableView : public IWebView {
public:
    UnavailableView(QWidget* parent, const QString& message) : m_label(new QLabel(message, parent)) {
        m_label->setTextFormat(Qt::PlainText);
        m_label->setWordWrap(true);
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setMargin(24);
    }
    QWidget* widget() override { return m_label; }
    void load(const QUrl& url) override {
        m_url = url;
        QTimer::singleShot(0, &m_alive, [this] {
            if (loadFinished) loadFinished(false);
        });
    }
    QUrl url() const override { return m_url; }
    void edit(Edit) override {}

private:
    QPointer<QLabel> m_label; // owned by its parent window
    QUrl m_url;
    QObject m_alive;
};

} // namespace

namespace WebViews {

void prepareEngine() {
    if (::geteuid() != 0) return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    g_host.withoutSandbox = true;
}

Factory setFactory(Factory factory) {
    Factory previous = std::move(g_factory);
    g_factory = std::move(factory);
    return previous;
}

std::unique_ptr<IWebView> create(QWidget* parent) {
    if (g_factory) return g_factory(parent);
    QString error;
    if (const WebEngineModule::CreateFunction make = WebEngineModule::open(&error))
        return std::unique_ptr<IWebView>(make(parent, &g_host));
    const QString message =
        QStringLiteral("The web page cannot be shown: Harvelon's web engine module could not be opened (%1). "
                       "Installing Harvelon again brings it back.")
            .arg(error);
    static bool told = false;
    logOnce(told, QStringLiteral("[WebViews] create (method)"), message);
    return std::make_unique<UnavailableView>(parent, message);
}

bool mayNavigate(const QUrl& url) {
    return onMakersServer(url, false);
}

bool mayRequest(const QUrl& url, bool frame) {
    if (onMakersServer(url, !frame)) return true;
    if (frame) return false;
    // What the page carries in itself is fetched from no host.
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("data") || scheme == QLatin1String("blob");
}

bool opensOutside(const QUrl& url, bool linkClicked) {
    const QString scheme = url.scheme().toLower();
    return linkClicked && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace WebViews
