#pragma once
// What the tests with the real browser engine share: the engine opened from the built module, started
// headless, and the maker's stand-in its pages come from. The engine learns where the maker's server is
// once, when it starts, and keeps that for the life of the process: every test of the process points the
// windows at the same stand-in before it makes a view, so that the tests run alike one by one or together.
#include "support/MakerTestServer.h"
#include "ui/info/MakerServer.h"
#include "ui/info/WebEngineModule.h"

#include <QCryptographicHash>
#include <QHostInfo>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <vector>

// The module this build made; the test executable does not lie beside it.
class BuiltModule {
public:
    BuiltModule() { WebEngineModule::setPath(QStringLiteral(HV_WEB_MODULE)); }
    ~BuiltModule() { WebEngineModule::setPath({}); }
};

// The engine reads its switches once, when the first view of the process is made, so every test sets
// the same. Headless and as root: no GPU, no sandbox for the engine's helper processes. The engine has
// its own certificate store: it trusts the maker's stand-in by the hash of its key.
inline void prepareHeadlessEngine() {
    const QSslCertificate certificate(QByteArray(MakerTestCertificates::kServerCertificate), QSsl::Pem);
    const QByteArray spki =
        QCryptographicHash::hash(certificate.publicKey().toDer(), QCryptographicHash::Sha256).toBase64();
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--disable-gpu --no-sandbox --ignore-certificate-errors-spki-list=" + spki);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// The maker's stand-in of the process. Its scripts and counts outlive each test: a test gives its paths
// a prefix of its own.
inline MakerTestServer& sharedMaker() {
    static MakerTestServer* maker = [] {
        auto* m = new MakerTestServer;
        EXPECT_TRUE(m->start());
        return m;
    }();
    return *maker;
}

class RealWebView : public ::testing::Test {
protected:
    void SetUp() override {
        prepareHeadlessEngine();
        MakerServer::setAddress(maker.address());
    }
    void TearDown() override { MakerServer::setAddress({}); }

    MakerTestServer& maker = sharedMaker();
    BuiltModule module;
};

// A service of this machine that must never hear from a page: it counts every connection made to its
// port on 127.0.0.1, on ::1 and on the other loopback addresses this machine's own name stands for.
class LocalService {
public:
    LocalService() {
        m_servers.push_back(std::make_unique<QTcpServer>());
        if (!m_servers.front()->listen(QHostAddress::LocalHost, 0)) return;
        m_port = m_servers.front()->serverPort();
        QList<QHostAddress> others = QHostInfo::fromName(QHostInfo::localHostName()).addresses();
        others << QHostAddress(QHostAddress::LocalHostIPv6);
        for (const QHostAddress& a : others) {
            if (!a.isLoopback() || a == QHostAddress(QHostAddress::LocalHost)) continue;
            auto extra = std::make_unique<QTcpServer>();
            if (extra->listen(a, m_port)) m_servers.push_back(std::move(extra));
        }
        for (const auto& server : m_servers)
            QObject::connect(
                server.get(), &QTcpServer::newConnection, server.get(), [this, s = server.get()] {
                    while (QTcpSocket* socket = s->nextPendingConnection()) {
                        ++m_connections;
                        // Each request is noted and answered at once, so that the page's load ends.
                        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                            const QByteArray line = socket->readLine().trimmed();
                            // A TLS handshake is noted by its first bytes.
                            if (!line.isEmpty())
                                m_heard << (std::isupper(static_cast<unsigned char>(line[0]))
                                                ? line.left(80)
                                                : "bytes " + line.left(6).toHex());
                            socket->readAll();
                            socket->write(
                                "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                            socket->disconnectFromHost();
                        });
                    }
                });
    }
    quint16 port() const { return m_port; }
    int connections() const { return m_connections; }
    const QByteArrayList& heard() const { return m_heard; }

private:
    std::vector<std::unique_ptr<QTcpServer>> m_servers;
    quint16 m_port = 0;
    int m_connections = 0;
    QByteArrayList m_heard;
};
