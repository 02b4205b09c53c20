#pragma once
// The maker's web server: one address (scheme and host) followed by fixed paths. The address is a
// setting of this build; tests point it at a local server.

#include <QString>
#include <QUrl>

namespace MakerServer {
QString address();
// Replaces the address (an empty text restores the built-in one).
void setAddress(const QString& address);
// The address made safe for a request: "http://" becomes "https://", an address without a scheme gets
// "https://" in front. A local loopback address keeps its scheme so tests can use plain HTTP.
QString secureAddress();
// The version query for a product code.
QUrl versionQuery(const QString& sku);
// The news page between two versions, the support chat page.
QUrl newsPage(const QString& sku, const QString& fromVersion, const QString& toVersion);
QUrl supportChatPage();
} // namespace MakerServer
