// Re-linking saved pages: the worker's settings and current address handed to the content room, which
// rewrites the page (see crawler/content/Relink.h).
#include "crawler/worker/HTTP_Socket.h"

#include "common/Failures.h"
#include "common/Texts.h"
#include "crawler/content/PageLinks.h"
#include "crawler/content/Relink.h"
#include "crawler/content/WorkerText.h"

Relink::Options HTTP_Socket::RelinkOptions() const {
    Relink::Options options;
    options.relink = settings().Prefs_Relink == 1;
    options.allowExternal = settings().Prefs_AllowExternalURL >= 1;
    options.toUtf8 = WorkerText::convertsToUtf8(Version::kLanguageCode());
    options.host = CurrentHost.toUtf8();
    options.port = CurrentPort;
    options.secure = WorkerText::startsWith(CurrentProtocol, QStringLiteral("https://"));
    return options;
}

QByteArray HTTP_Socket::Link_Relink(const QString& directory, const QByteArray& page) {
    // Whatever goes wrong, the page goes to disk as it came, never empty.
    QByteArray result = page;
    guarded(QStringLiteral("[HTTP_Socket] Link_Relink (method)"), [&] {
        Trace(QStringLiteral("Link_Relink"), QStringLiteral("IN"));
        // A link to another site is re-linked to its saved file only where the crawl takes it.
        const PageLinks::Page where = LinkPage();
        const PageLinks::Rules rules = LinkRules();
        result = Relink::page(page, directory, RelinkOptions(), [&](int row, QByteArrayView value) {
            return PageLinks::takes(row, value, where, rules);
        });
        Trace(QStringLiteral("Link_Relink"), QStringLiteral("OUT"));
    });
    return result;
}

QByteArray HTTP_Socket::Link_Relinker(const QString& directory, const QByteArray& page,
                                      const QByteArray& attribute, const QByteArray& quote) {
    QByteArray p = page;
    guarded(QStringLiteral("[HTTP_Socket] Link_Relinker (Method)"), [&] {
        Trace(QStringLiteral("Link_Relinker"), QStringLiteral("IN"));
        p = Relink::pass(directory, page, attribute, quote);
        Trace(QStringLiteral("Link_Relinker"), QStringLiteral("OUT"));
    });
    return p;
}
