// A maker's page reaches no other service by any protocol the engine speaks: peer-to-peer connections
// through STUN and TURN servers (over UDP, TCP and TLS), WebTransport over QUIC, and requests the maker's
// server redirects elsewhere. Each is tried from the page, from a frame of its own making and from a
// worker, against listeners of this machine that count what reaches them.
#include "RealWebViewFixture.h"

#include "ui/info/WebView.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>
#include <QWidget>

namespace {

// A UDP port of this machine that counts the datagrams sent to it.
class LocalDatagrams {
public:
    LocalDatagrams() {
        if (!m_socket.bind(QHostAddress::LocalHost, 0)) return;
        QObject::connect(&m_socket, &QUdpSocket::readyRead, &m_socket, [this] {
            while (m_socket.hasPendingDatagrams()) {
                m_socket.receiveDatagram();
                ++m_datagrams;
            }
        });
    }
    quint16 port() const { return m_socket.localPort(); }
    int datagrams() const { return m_datagrams; }

private:
    QUdpSocket m_socket;
    int m_datagrams = 0;
};

// The page: what it finds of the peer-to-peer and WebTransport interfaces (in itself, in a frame it
// makes, in a worker), everything it can try with them, and requests the maker's server redirects to the
// local services. It reports what it found once the peer connection has had time to gather.
QByteArray triesEveryPath(quint16 udp, quint16 tcp, const QByteArray& prefix) {
    const QByteArray u = "127.0.0.1:" + QByteArray::number(udp);
    const QByteArray t = "127.0.0.1:" + QByteArray::number(tcp);
    const QByteArray servers = "[{urls: ['stun:" + u + "', 'turn:" + u + "?transport=udp', 'turn:" + t +
                               "?transport=tcp', 'turns:" + t +
                               "?transport=tcp'], username: 'user', credential: 'secret'}]";
    const QByteArray worker = "var r = {WebTransport: typeof WebTransport};"
                              "try { if (self.WebTransport) new WebTransport('https://" +
                              u +
                              "/worker').ready.catch(function () {}); } catch (e) { r.error = String(e); }"
                              "fetch('" +
                              prefix + "fetch-moved').catch(function () {}); postMessage(r);";
    return "<html><head><link rel=\"stylesheet\" href=\"" + prefix +
           "style-moved.css\"></head><body><img src=\"" + prefix +
           "picture-moved.gif\"><script>"
           "var names = ['RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCDataChannel', 'WebTransport'];"
           "function found(w) { var r = {}; names.forEach(function (n) { r[n] = typeof w[n]; }); return r; }"
           "var report = {page: found(window)};"
           "var frame = document.createElement('iframe'); document.body.appendChild(frame);"
           "var other = frame.contentWindow; report.frame = found(other);"
           "function attempt(name, tryIt) { try { tryIt(); } catch (e) { report[name] = String(e); } }"
           "var Peer = window.RTCPeerConnection || other.RTCPeerConnection || other.webkitRTCPeerConnection;"
           "attempt('peer', function () { if (!Peer) return;"
           " var pc = new Peer({iceServers: " +
           servers +
           ", iceTransportPolicy: 'all'}); pc.createDataChannel('d');"
           " pc.createOffer().then(function (o) { return pc.setLocalDescription(o); }).catch(function () {});"
           " report.peerTried = true; });"
           "var Transport = window.WebTransport || other.WebTransport;"
           "attempt('transport', function () { if (!Transport) return;"
           " new Transport('https://" +
           u +
           "/page').ready.catch(function () {}); report.transportTried = true; });"
           "fetch('" +
           prefix + "fetch-moved').catch(function () {}); fetch('" + prefix +
           "secure-moved').catch(function () {});"
           "var w = new Worker(URL.createObjectURL(new Blob([\"" +
           worker +
           "\"])));"
           "w.onmessage = function (e) { report.worker = e.data; };"
           "setTimeout(function () { fetch('" +
           prefix +
           "report?' + encodeURIComponent(JSON.stringify(report))); }, 4000);"
           "</script></body></html>";
}

TEST_F(RealWebView, NoPeerConnectionWebTransportOrRedirectReachesAnotherService) {
    LocalDatagrams udp;
    LocalService tcp;
    ASSERT_NE(udp.port(), 0);
    ASSERT_NE(tcp.port(), 0);
    const QByteArray prefix = "/peers/";
    const QByteArray local = "127.0.0.1:" + QByteArray::number(tcp.port());
    maker.page(prefix + "page", triesEveryPath(udp.port(), tcp.port(), prefix));
    maker.redirect(prefix + "style-moved.css", "http://" + local + "/style.css");
    maker.redirect(prefix + "picture-moved.gif", "http://" + local + "/picture.gif");
    maker.redirect(prefix + "fetch-moved", "http://" + local + "/fetched");
    maker.redirect(prefix + "secure-moved", "https://" + local + "/secure");
    maker.page(prefix + "report", "", "text/plain");

    QWidget window;
    window.resize(400, 300);
    std::unique_ptr<IWebView> view = WebViews::create(&window);
    window.show();
    view->load(maker.url(QString::fromLatin1(prefix + "page")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return maker.hits(prefix + "report") > 0; }, 60000))
        << "the page did not report";
    // What was sent would have arrived by now.
    QTest::qWait(1500);

    const QString raw = QUrl::fromPercentEncoding(maker.requestsTo(prefix + "report").first().query());
    const QJsonObject found = QJsonDocument::fromJson(raw.toUtf8()).object();
    ASSERT_FALSE(found.isEmpty()) << raw.toStdString();
    // The page itself has no way to open a peer connection or a WebTransport session.
    for (const char* name :
         {"RTCPeerConnection", "webkitRTCPeerConnection", "RTCDataChannel", "WebTransport"})
        EXPECT_EQ(found[QStringLiteral("page")][QLatin1String(name)].toString().toStdString(), "undefined")
            << name << " in " << raw.toStdString();
    // Nor has a worker or a frame of the page's making WebTransport. Such a frame may still have a peer
    // connection: then the page tried it.
    const QJsonObject frame = found[QStringLiteral("frame")].toObject();
    EXPECT_EQ(frame[QStringLiteral("WebTransport")].toString().toStdString(), "undefined")
        << raw.toStdString();
    EXPECT_EQ(found[QStringLiteral("worker")][QStringLiteral("WebTransport")].toString().toStdString(),
              "undefined")
        << raw.toStdString();
    const bool framePeer =
        frame[QStringLiteral("RTCPeerConnection")].toString() != QLatin1String("undefined") ||
        frame[QStringLiteral("webkitRTCPeerConnection")].toString() != QLatin1String("undefined");
    EXPECT_EQ(found[QStringLiteral("peerTried")].toBool(), framePeer) << raw.toStdString();
    // Whatever it found elsewhere, nothing reached this machine's services.
    for (const char* path : {"style-moved.css", "picture-moved.gif", "fetch-moved", "secure-moved"})
        EXPECT_GT(maker.hits(prefix + path), 0) << path;
    EXPECT_EQ(udp.datagrams(), 0) << raw.toStdString();
    EXPECT_EQ(tcp.connections(), 0) << tcp.heard().join(" | ").toStdString() << " " << raw.toStdString();
}

} // namespace
