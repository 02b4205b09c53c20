#pragma once
// What the application shell asks of the outside world, each replaceable so that tests can run the
// shell without a network, a browser or a real clock: starting an update check, opening a web address,
// today's date and ending the process.

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>

namespace AppServices {

// Starts one update check with the product code, the product name and whether the user asked for it.
// The default creates an update checker that lives until its exchange with the server has ended.
using UpdateCheckStarter = std::function<void(const QString& sku, const QString& product, bool manual)>;
void setUpdateCheckStarter(UpdateCheckStarter starter);
void startUpdateCheck(const QString& sku, const QString& product, bool manual);

// Opens an address with the system's web browser.
using UrlOpener = std::function<bool(const QUrl& url)>;
void setUrlOpener(UrlOpener opener);
bool openUrl(const QUrl& url);
// Opens url and runs failed, once, when nothing opened it (with a replaced opener: when it answers false).
void openUrl(const QUrl& url, std::function<void()> failed);

// The local date and time the shell works with.
void setClock(std::function<QDateTime()> clock);
QDateTime now();

// Ends the event loop with code once it runs (a request made before the loop starts waits for it).
void setQuitRequester(std::function<void(int code)> requester);
void requestQuit(int code);

// The maker's home page.
QString homePageAddress();

// The product code and name the shell hands to the update checker and the news window.
inline const QString kProductSKU = QStringLiteral("5");
inline const QString kProductName = QStringLiteral("Harvelon");
inline const QString kMakerName = QStringLiteral("Quorvix");

} // namespace AppServices
