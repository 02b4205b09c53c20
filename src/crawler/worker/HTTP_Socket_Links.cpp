// Addresses and links: splitting the address a worker fetches, the small link-text helpers, and link
// discovery with its filters (type, scheme, skip rules, host, depth, folder, duplicates).
#include "crawler/worker/HTTP_Socket.h"

#include "common/Failures.h"
#include "common/Texts.h"
#include "crawler/content/LinkScan.h"
#include "crawler/content/MailScan.h"
#include "crawler/content/WorkerText.h"
#include "crawler/worker/HTTP_InterfaceHandler.h"
#include "settings/FileTypeMap.h"

#include <QHash>
#include <QSet>

#include <utility>

namespace wt = WorkerText;

struct HTTP_Socket::ContentState {
    // The start address, split once (it never changes during a crawl).
    QString startSplitFrom;
    bool startSplit = false;
    QString startAuthority; // host[:port]
    QString startFolder;    // host[:port] + folder path: "deeper" means below this
    bool startSecure = false;
    // The file-type map as the type tests use it, built once from the worker's copy of the map: every
    // pass of every page asks the same question. The copy it was built from tells whether the map has
    // changed since (a shared copy compares without looking at its rows).
    bool typesBuilt = false;
    TextGrid typesFrom;
    QSet<QString> dataTypes;        // extensions whose files are downloaded (resources)
    QHash<QString, bool> linkTypes; // extension -> not-parsed mark of the first row that wants it
    // For saving: the extensions of the rows whose files are saved, in map order.
    QStringList savedExtensions;
};

HTTP_Socket::ContentState& HTTP_Socket::Content() {
    if (!m_content) m_content = std::make_shared<ContentState>();
    return *m_content;
}

void HTTP_Socket::RebuildFileTypes() {
    ContentState& cs = Content();
    const TextGrid& map = settings().Prefs_etx_map;
    cs.typesBuilt = false;
    PageLinks::Rules::typesFromMap(map, cs.dataTypes, cs.linkTypes);
    cs.savedExtensions.clear();
    for (int r = 1; r <= map.rowBound(); ++r)
        if (wt::val(map.at(r, 7)) == 1) cs.savedExtensions.append(FileTypeMap::cleanExtension(map.at(r, 3)));
    cs.typesFrom = map;
    cs.typesBuilt = true;
}

HTTP_Socket::ContentState& HTTP_Socket::FileTypes() {
    ContentState& cs = Content();
    if (!cs.typesBuilt || !(cs.typesFrom == settings().Prefs_etx_map)) RebuildFileTypes();
    return cs;
}

const QStringList& HTTP_Socket::SavedExtensions() {
    return FileTypes().savedExtensions;
}

// ---- Address splitting -----------------------------------------------------------------------------------

HTTP_Socket::AddressParts HTTP_Socket::SplitAddress(const QString& url) {
    return PageLinks::splitAddress(url);
}

void HTTP_Socket::Link_Resolve(const QString& url) {
    guarded(QStringLiteral("[HTTP_Socket] Link_Resolve (method)"), [&] {
        CurrentAddress = SplitAddress(url);
        Session_URL = CurrentAddress.host + CurrentAddress.folder + CurrentAddress.file;
    });
}

void HTTP_Socket::EnsureStartParts() {
    ContentState& cs = Content();
    if (cs.startSplit && cs.startSplitFrom == StartingURL) return;
    const AddressParts p = SplitAddress(StartingURL);
    cs.startAuthority = p.authority();
    cs.startFolder = cs.startAuthority + p.folder;
    cs.startSecure = p.secure();
    cs.startSplitFrom = StartingURL;
    cs.startSplit = true;
}

// ---- Link-text helpers -------------------------------------------------------------------------------
// These belong to no crawl (they are static): what they catch has no crawl log to go to.

QString HTTP_Socket::Link_Decode(const QString& text) {
    return PageLinks::decode(text);
}

bool HTTP_Socket::Link_isDuplicate(const QString& url) {
    return Handler().Send_isURLDuplicate(url);
}

// ---- Link discovery ----------------------------------------------------------------------------------

qint64 HTTP_Socket::PageDepth() {
    HTTP_InterfaceHandler& h = Handler();
    if (QueueIndex < 0 || QueueIndex >= h.Send_GetListCount()) return 0;
    const qint64 depth = wt::val(h.Send_GetListData(QueueIndex, QueueColumn::Depth));
    return depth < 0 ? 0 : depth;
}

void HTTP_Socket::QueueNewURL(const QString& tagAddress, const QString& address, const QString& host,
                              qint64 secure, qint64 depth, qint64 hops) {
    HTTP_InterfaceHandler& h = Handler();
    // The window may refuse a row (a redirect target it has admitted before): then no other row may
    // take the depth.
    const qint64 before = h.Send_GetListCount();
    h.Send_NewURL(tagAddress, address, host, LinkReferer, secure);
    const qint64 after = h.Send_GetListCount();
    if (after > before) {
        h.Send_UpdateListRow(after - 1, QueueColumn::Depth, QString::number(depth));
        if (hops > 0) h.Send_UpdateListRow(after - 1, QueueColumn::Hops, QString::number(hops));
    }
}

PageLinks::Page HTTP_Socket::LinkPage() {
    EnsureStartParts();
    const ContentState& cs = Content();
    PageLinks::Page page;
    page.protocol = CurrentAddress.protocol;
    page.host = CurrentAddress.host;
    page.port = CurrentAddress.port;
    page.folder = CurrentAddress.folder;
    page.file = CurrentAddress.file;
    page.secure = WebAddress::isSecure(LinkReferer);
    page.depth = CurrentDepthLevel;
    page.startAuthority = cs.startAuthority;
    page.startFolder = cs.startFolder;
    page.startSecure = cs.startSecure;
    return page;
}

PageLinks::Rules HTTP_Socket::LinkRules() {
    const ContentState& types = FileTypes();
    PageLinks::Rules rules;
    rules.dataTypes = types.dataTypes;
    rules.linkTypes = types.linkTypes;
    rules.skip = settings().Prefs_URL_Skip;
    rules.depthLevel = settings().Prefs_DepthLevel;
    rules.allowExternal = settings().Prefs_AllowExternalURL;
    rules.onlyDeeper = settings().Prefs_OnlyDeeperURLs;
    rules.extractLinks = settings().Prefs_ExtractLinks;
    return rules;
}

void HTTP_Socket::Link_Parse(const QByteArray& page) {
    guarded(QStringLiteral("[HTTP_Socket] Link_Parse (method)"), [&] {
        Trace(QStringLiteral("Link_Parse"), QStringLiteral("IN"));
        const QByteArray bytes = wt::convertsToUtf8(Version::kLanguageCode()) ? wt::pageToUtf8(page) : page;
        // The depth of the page is that of its queue row; the links found on it lie one deeper.
        CurrentDepthLevel = PageDepth();
        LinkCursor cursor;
        Link_ApplySome(PageLinks::discover(bytes, LinkPage(), LinkRules()), cursor,
                       QDeadlineTimer(QDeadlineTimer::Forever));
        if (settings().Prefs_LogEmails == 1) Mail_Offer(MailScan::candidates(bytes));
        Trace(QStringLiteral("Link_Parse"), QStringLiteral("OUT"));
    });
}

namespace {
QString seekName(bool navigation) {
    return navigation ? QStringLiteral("Link_SeekLinks") : QStringLiteral("Link_SeekData");
}
QString seekTag(bool navigation) {
    return navigation ? QStringLiteral("[HTTP_Socket] Link_SeekLinks (method)")
                      : QStringLiteral("[HTTP_Socket] Link_SeekData (method)");
}
} // namespace

bool HTTP_Socket::Link_ApplySome(const PageLinks::Result& found, LinkCursor& cursor,
                                 const QDeadlineTimer& deadline) {
    // Row by row, resources first: the cancel request ends the row it is met in.
    const auto rows = LinkScan::rows();
    while (cursor.row < int(rows.size())) {
        const bool navigation = rows[size_t(cursor.row)].navigation;
        if (cursor.rowEnd < 0) {
            if (navigation && !found.follow) return true;
            cursor.rowEnd = cursor.at;
            while (cursor.rowEnd < found.links.size() && found.links[cursor.rowEnd].row == cursor.row)
                ++cursor.rowEnd;
            Trace(seekName(navigation), QStringLiteral("IN"));
        }
        const bool whole =
            guarded(seekTag(navigation), [&] { QueueFoundSome(found.links, cursor, deadline); });
        if (whole && cursor.at < cursor.rowEnd) return false; // the turn is over
        if (whole) Trace(seekName(navigation), QStringLiteral("OUT"));
        // A failure ends the row it is met in.
        cursor.at = cursor.rowEnd;
        cursor.rowEnd = -1;
        ++cursor.row;
    }
    return true;
}

void HTTP_Socket::QueueFoundSome(const QList<PageLinks::Link>& links, LinkCursor& cursor,
                                 const QDeadlineTimer& deadline) {
    while (cursor.at < cursor.rowEnd) {
        const PageLinks::Link& link = links[cursor.at++];
        // J. Queue what is new.
        if (link.accepted && !Link_isDuplicate(link.hostPath)) {
            const QString address = WebAddress::webScheme(link.secure == 1) + link.hostPath;
            QueueNewURL(link.pathArg, address, CurrentAddress.host, link.secure, CurrentDepthLevel + 1);
            if (settings().Prefs_LogLinks == 1) HTTP_LogLinks(address);
        }
        // K. The user's cancel request ends the pass and closes the worker.
        if (link.askCancel && UserPressedCancelChord()) {
            HTTP_Close();
            cursor.at = cursor.rowEnd;
            break;
        }
        BackgroundTask();
        if (deadline.hasExpired()) break;
    }
}
