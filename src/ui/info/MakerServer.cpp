#include "ui/info/MakerServer.h"

namespace {
const QString kBuiltIn = QStringLiteral("https://www.quorvix.com");
QString g_address;
} // namespace

namespace MakerServer {

QString address() {
    return g_address.isEmpty() ? kBuiltIn : g_address;
}

void setAddress(const QString& address) {
    g_address = address;
}

QString secureAddress() {
    QString a = address();
    const bool loopback = a.startsWith(QLatin1String("http://127.0.0.1"), Qt::CaseInsensitive);
    if (a.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) && !loopback)
        a = QStringLiteral("https://") + a.mid(7);
    else if (!a.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
             !a.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        a = QStringLiteral("https://") + a;
    while (a.endsWith(QLatin1Char('/')))
        a.chop(1);
    return a;
}

QUrl versionQuery(const QString& sku) {
    return QUrl(secureAddress() + QStringLiteral("/pads/getversion.php?sku=") + sku +
                QStringLiteral("&os=mac"));
}

QUrl newsPage(const QString& sku, const QString& fromVersion, const QString& toVersion) {
    return QUrl(secureAddress() + QStringLiteral("/store/getnews.php?sku=") + sku +
                QStringLiteral("&fromversion=") + fromVersion + QStringLiteral("&toversion=") + toVersion +
                QStringLiteral("&output=html"));
}

QUrl supportChatPage() {
    return QUrl(secureAddress() + QStringLiteral("/store/brevo_embedded_support_chat.php"));
}

} // namespace MakerServer
