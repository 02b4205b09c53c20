/*
 * Builds the addresses and requests for the maker's server. The base address, an override or the
 * built-in one, is trimmed, forced to https and stripped of trailing slashes; url() then appends a
 * path and an encoded query. The page functions add just their path and parameters. Requests take
 * a TLS configuration made at that moment, so authorities set later affect only later requests.
 */
#include "ui/info/MakerServer.h"

#include <QSslSocket>

namespace {
const QString kBuiltIn = QStringLiteral("https://www.quorvix.com");
QString g_address;
QList<QSslCertificate> g_testAuthorities;

bool startsWith(const QString& text, const char* prefix) {
    return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}
} // namespace

namespace MakerServer {

QString address() {
    return g_address.isEmpty() ? kBuiltIn : g_address;
}

void setAddress(const QString& address) {
    g_address = address;
}

QString makeSafe(const QString& address) {
    if (startsWith(address, "http://")) return QStringLiteral("https://") + address.mid(7);
    if (!startsWith(address, "https://")) return QStringLiteral("https://") + address;
    return address;
}

QString secureAddress() {
    QString a = makeSafe(address().trimmed());
    while (a.endsWith(QLatin1Char('/')))
        a.chop(1);
    return a;
}

QString host() {
    return QUrl(secureAddress()).host().toLower();
}

QUrl url(const QString& path, const QList<QPair<QString, QString>>& query) {
    QString text = secureAddress() + path;
    for (qsizetype i = 0; i < query.size(); ++i) {
        text += i == 0 ? QLatin1Char('?') : QLatin1Char('&');
        // Values are percent-encoded but names are not, so names must already be fit for a URL. An
        // sku of "A&B" followed by os gives "?sku=A%26B&os=mac"; unencoded, the & would start
        // another parameter.
        text += query.at(i).first + QLatin1Char('=') +
                QString::fromLatin1(QUrl::toPercentEncoding(query.at(i).second));
    }
    // Strict mode gives an invalid QUrl for malformed text instead of repairing it.
    return QUrl(text, QUrl::StrictMode);
}

QUrl versionQuery(const QString& sku) {
    return url(QStringLiteral("/pads/getversion.php"), {{QStringLiteral("sku"), sku}, {QStringLiteral("os"), QStringLiteral("mac")}});
}

QUrl downloadAddressQuery(const QString& sku, const QString& languageCode) {
    return url(QStringLiteral("/pads/download.php"), {{QStringLiteral("sku"), sku},
                                                      {QStringLiteral("lang"), languageCode},
                                                      {QStringLiteral("os"), QStringLiteral("mac")}});
}

QUrl newsPage(const QString& sku, const QString& fromVersion, const QString& toVersion) {
    return url(QStringLiteral("/store/getnews.php"), {{QStringLiteral("sku"), sku},
                                                      {QStringLiteral("fromversion"), fromVersion},
                                                      {QStringLiteral("toversion"), toVersion},
                                                      {QStringLiteral("output"), QStringLiteral("html")}});
}

QUrl licensePage(const QString& sku) {
    return url(QStringLiteral("/site/support/us/common/license_agreement.php"),
               {{QStringLiteral("sku"), sku}, {QStringLiteral("output"), QStringLiteral("html")}});
}

QUrl supportChatPage() {
    return url(QStringLiteral("/store/brevo_embedded_support_chat.php"));
}

QUrl ratingSummaryQuery(const QString& sku) {
    return url(QStringLiteral("/store/get_rating_and_review_data.php"), {{QStringLiteral("sku"), sku}});
}

QUrl reviewSubmission() {
    return url(QStringLiteral("/store/add_rating_and_review.php"));
}

QSslConfiguration sslConfiguration() {
    // This is a copy, so the changes below do not alter the application's default configuration.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // The extra authorities join those already configured and do not replace them; peer
    // verification stays on either way.
    if (!g_testAuthorities.isEmpty()) tls.addCaCertificates(g_testAuthorities);
    return tls;
}

void setTestAuthorities(const QList<QSslCertificate>& authorities) {
    g_testAuthorities = authorities;
}

QNetworkRequest request(const QUrl& url) {
    QNetworkRequest r(url);
    r.setSslConfiguration(sslConfiguration());
    return r;
}

} // namespace MakerServer
