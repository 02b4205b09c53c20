#include "ui/info/WebView.h"

#include "app/AppServices.h"
#include "core/Main.h"
#include "ui/info/MakerServer.h"
#include "ui/info/WebEngineModule.h"

#include <QHostAddress>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <unistd.h>

namespace {

WebViews::Factory g_factory;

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

// What the web engine module is given of the program.
WebEngineHost g_host{
    &WebViews::mayNavigate,
    &WebViews::mayRequest,
    &WebViews::opensOutside,
    [](const QUrl& url) { AppServices::openUrl(url); },
    [](const QString& tag, const QString& what) {
        if (Main* app = App()) app->Log_Exception(tag, what);
    },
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
