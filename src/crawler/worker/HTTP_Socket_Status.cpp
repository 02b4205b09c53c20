// Status codes and redirects: the gate every response passes first.
#include "crawler/worker/HTTP_Socket.h"

#include "common/Failures.h"
#include "common/Texts.h"
#include "crawler/content/WebAddress.h"
#include "crawler/content/WorkerText.h"
#include "crawler/worker/HTTP_InterfaceHandler.h"
#include "crawler/worker/TransportText.h"

using namespace TransportText;
namespace wt = WorkerText;

bool HTTP_Socket::HTTP_HandleHTTPStatusCode(const QByteArray& head) {
    bool goOn = false;
    guarded(QStringLiteral("[HTTP_Socket] HTTP_HandleHTTPStatusCode (Method)"), [&] {
        // The second blank-separated field of the head begins with the code.
        const QByteArray field = ciField(head, " ", 2);
        HTTP_Status_Code =
            (!field.isEmpty() && field[0] >= '0' && field[0] <= '9') ? leadingNumber(field) : 0;
        Trace(QStringLiteral("HTTP_HandleHTTPStatusCode"),
              QStringLiteral("IN (Code# %1)").arg(HTTP_Status_Code));

        if (HTTP_Status_Code >= 300 && HTTP_Status_Code <= 399) {
            HTTP_InterfaceHandler& h = Handler();
            // The header by its whole name (never the tail of another one's name).
            const QList<QByteArray> locations = headerValues(head, "Location");
            const bool hasTarget = !locations.isEmpty();
            // The redirects that led to this row; a chain that goes on and on ends here as a failed row.
            const qint64 hops =
                !hasTarget ? 0 : qMax<qint64>(0, wt::val(h.Send_GetListData(QueueIndex, QueueColumn::Hops)));
            if (hops >= kMaxRedirectHops) {
                const QString text = HTTP_ShowStatus(HTTP_Status_Code);
                FailRow(HTTP_Status_Code, text.isEmpty() ? Multilingua::kHasMoved() : text,
                        kStatusFailureKind);
                return;
            }
            if (!hasTarget) {
                // Only a 304 ends here: any other answer without a target is parsed and saved, and its row
                // is reported once the file is in place (or failed when it is not).
                if (HTTP_Status_Code == 304) {
                    AddResultToQueue();
                    h.Send_UpdateListRow(QueueIndex, QueueColumn::Detail, CurrentContentHeader);
                }
                goOn = true;
                return;
            }
            AddResultToQueue();
            h.Send_UpdateListRow(QueueIndex, QueueColumn::State, Multilingua::kDone());
            h.Send_UpdateListRow(QueueIndex, QueueColumn::Detail, Multilingua::kHasMoved());
            h.Send_UpdateListRow(QueueIndex, QueueColumn::Status, QStringLiteral("--"));

            // The target is read and resolved as a link of the page at the address requested would be
            // (that address's scheme and port kept for a relative one); only web addresses are ever
            // queued, and the row is finished as moved whatever the target.
            // Where a saved page's link to this address was led, read before the target may become the
            // worker's current address.
            const QString movedFrom = SavePathText(SaveAddress());
            PageLinks::Page requested = LinkPage();
            requested.secure = CurrentAddress.secure();
            const PageLinks::Redirect target = PageLinks::resolveRedirect(locations.first(), requested);
            if (!target.web) return;
            const qint64 secure = target.secure ? 1 : 0;
            const QString address = WebAddress::webScheme(target.secure) + target.hostPath;
            // A target on another host (or port) is followed only where a link to it would be.
            if (settings().Prefs_AllowExternalURL < 1 && target.external) return;
            QString host = CurrentAddress.host;
            if (target.absolute) {
                // An absolute target becomes the worker's current address until it takes its next row.
                Link_Resolve(address);
                host = CurrentAddress.host;
            }
            // The target stands where the row stood: a redirect adds no link depth, one hop.
            QueueNewURL(address, address, host, secure, PageDepth(), hops + 1);
            const AddressParts to = SplitAddress(address);
            h.Send_FileMoved(movedFrom, SavePathText(WebAddress::hostFolder(to.host, to.port, to.secure()) +
                                                     to.folder + to.file));
            if (settings().Prefs_LogLinks == 1) HTTP_LogLinks(address);
            return;
        }
        if (HTTP_Status_Code >= 400) {
            FailRow(HTTP_Status_Code, HTTP_ShowStatus(HTTP_Status_Code), kStatusFailureKind);
            return;
        }
        goOn = true;
    });
    return goOn;
}

QString HTTP_Socket::HTTP_ShowStatus(qint64 code) const {
    switch (code) {
    case 0:
    case 100:
    case 200:
        return QStringLiteral("Ok - Continue...");
    case 101:
        return QStringLiteral("Switching Protocols");
    case 201:
        return QStringLiteral("Created");
    case 202:
        return QStringLiteral("Accepted");
    case 203:
        return QStringLiteral("Non-Authoritative Information");
    case 204:
        return QStringLiteral("No Content");
    case 205:
        return QStringLiteral("Reset Content");
    case 206:
        return QStringLiteral("Partial Content");
    case 300:
        return QStringLiteral("Multiple Choices");
    case 301:
        return QStringLiteral("Moved Permanently");
    case 302:
        return QStringLiteral("Moved Temporarily");
    case 303:
        return QStringLiteral("See Other");
    case 304:
        return QStringLiteral("Not Modified");
    case 305:
        return QStringLiteral("Use Proxy");
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 402:
        return QStringLiteral("Payment Required");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 405:
        return QStringLiteral("Method Not Allowed");
    case 406:
        return QStringLiteral("Not Acceptable");
    case 407:
        return QStringLiteral("Proxy Authentication Required");
    case 408:
        return QStringLiteral("Request Time-out");
    case 409:
        return QStringLiteral("Conflict");
    case 410:
        return QStringLiteral("Gone");
    case 411:
        return QStringLiteral("Length Required");
    case 412:
        return QStringLiteral("Precondition Failed");
    case 413:
        return QStringLiteral("Request Entity Too Large");
    case 414:
        return QStringLiteral("Request-URI Too Large");
    case 415:
        return QStringLiteral("Unsupported Media Type");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 501:
        return QStringLiteral("Not Implemented");
    case 502:
        return QStringLiteral("Bad Gateway");
    case 503:
        return QStringLiteral("Service Unavailable");
    case 504:
        return QStringLiteral("Gateway Time-out");
    case 505:
        return QStringLiteral("HTTP Version not supported");
    default:
        return QString();
    }
}
