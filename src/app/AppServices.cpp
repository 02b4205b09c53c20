/*
 * Four services each keep an optional replacement function in a file-level variable: a setter
 * fills it, and the matching call runs it when set or else falls back to the real system. Setting
 * an empty function therefore brings the default back. The variables have no lock, so replace them
 * before another thread can call the services.
 */
#include "app/AppServices.h"

#include "common/desktop/SystemOpener.h"

#include "ui/info/cVersionChecker.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
AppServices::UpdateCheckStarter g_starter;
AppServices::UrlOpener g_opener;
std::function<QDateTime()> g_clock;
std::function<void(int)> g_quit;
} // namespace

namespace AppServices {

void setUpdateCheckStarter(UpdateCheckStarter starter) {
    g_starter = std::move(starter);
}

void startUpdateCheck(const QString& sku, const QString& product, bool manual) {
    if (g_starter) {
        g_starter(sku, product, manual);
        return;
    }
    // The checker deletes itself when its exchange has ended; nobody keeps it.
    auto* checker = new cVersionChecker;
    checker->Check(sku, product, manual);
}

void setUrlOpener(UrlOpener opener) {
    g_opener = std::move(opener);
}

bool openUrl(const QUrl& url) {
    return g_opener ? g_opener(url) : openWithSystem(url);
}

void openUrl(const QUrl& url, std::function<void()> failed) {
    if (!g_opener) {
        openWithSystem(url, std::move(failed));
        return;
    }
    // A false answer from the replacement counts as not opened. An empty failed is skipped,
    // because calling an empty std::function throws.
    if (!g_opener(url) && failed) failed();
}

void setClock(std::function<QDateTime()> clock) {
    g_clock = std::move(clock);
}

QDateTime now() {
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

void setQuitRequester(std::function<void(int)> requester) {
    g_quit = std::move(requester);
}

void requestQuit(int code) {
    // The replacement runs inside this call, whereas the default returns first and exits later
    // from the event loop.
    if (g_quit) {
        g_quit(code);
        return;
    }
    // QCoreApplication::exit before exec() is lost; queued, it ends the loop as soon as it runs.
    QTimer::singleShot(0, QCoreApplication::instance(), [code] { QCoreApplication::exit(code); });
}

QString homePageAddress() {
    return QStringLiteral("https://www.quorvix.com/harvelon/");
}

} // namespace AppServices
