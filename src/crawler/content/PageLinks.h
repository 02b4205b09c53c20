#pragma once
// Link discovery on one page, without the queue: the scanner's values read as links, resolved against
// the page's address and base element, and filtered by the crawl's rules (file types, schemes, the
// user's skip rules, host, depth and folder). What is new to the crawl is the queue's question, asked by
// the worker afterwards, in the order given here.

#include "common/TextGrid.h"
#include "crawler/content/LinkScan.h"
#include "crawler/content/WebAddress.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>

namespace PageLinks {

// An address in its parts (see WebAddress.h).
using AddressParts = WebAddress::AddressParts;
AddressParts splitAddress(const QString& url);

// Link-text helpers: escapes decoded (a "%" without two hex digits stays); the folder part of a base
// address. Two escapes stay as written, since decoding would change what the address names: "%2F", a
// "/" that is part of a segment's name and no boundary, and "%25" before two hex digits, whose "%" would
// begin an escape of its own.
QString decode(const QString& text);
QString baseFolder(const QString& href);

// An attribute's value as HTML reads it: numeric character references (decimal and hex) and the named
// ones an address holds (&amp; &lt; &gt; &quot; &apos; &nbsp;) decoded; any other "&" stays.
QString decodeReferences(const QString& text);
// An address without the blanks (space, tab, line feed, form feed, carriage return) around it.
QString trimmedUrl(const QString& text);
// A web address's text as a browser reads it: tabs and line breaks dropped wherever they stand, and
// every "\" before the query or fragment a "/".
QString webReading(const QString& text);
// A path (query included, left as it is) with its dot segments removed as the web removes them:
// "/a/./" and "/a/b/../" are "/a/", and ".." beyond the root stays at the root.
QString pathWithoutDotSegments(const QString& path);

// The crawl's rules, copied from the worker's settings: nothing here refers to them.
struct Rules {
    QSet<QString> dataTypes;        // extensions whose files are downloaded (resources)
    QHash<QString, bool> linkTypes; // extension -> not-parsed mark of the first row that wants it
    TextGrid skip{0, 3};            // the user's skip rules
    qint64 depthLevel = 500;        // 500 and above: no limit
    qint64 allowExternal = 0;
    qint64 onlyDeeper = 0;
    qint64 extractLinks = 1;
    // The file-type map's rows 1.. (columns 3, 7 and 8) as the two tables above.
    static void typesFromMap(const TextGrid& map, QSet<QString>& dataTypes, QHash<QString, bool>& linkTypes);
    bool operator==(const Rules&) const = default;
};

// The page and the crawl's start, as the worker knew them when the page arrived.
struct Page {
    QString protocol; // of the page's address
    QString host;
    qint64 port = 0;
    QString folder;
    QString file;        // after the folder, query included: what a link of a query alone replaces
    bool secure = false; // the page came over https
    qint64 depth = 0;    // the page's link depth
    QString startAuthority;
    QString startFolder; // host[:port] + folder of the start address: "deeper" means below this
    bool startSecure = false;
    bool operator==(const Page&) const = default;
};

// Whether authority ("host[:port]", the scheme's port when none is written) is the page's own.
bool isOwnAuthority(const Page& page, const QString& authority, bool secureLink);

struct Link {
    int row = 0; // the scanner's row
    bool navigation = false;
    bool accepted = false;  // passed every rule: the queue decides whether it is new
    bool askCancel = false; // the user's cancel request is asked after this link
    QString hostPath;       // host/path, the form the queue's duplicate test knows
    QString pathArg;        // as the queue shows it
    qint64 secure = 0;
};

struct Result {
    bool follow = false; // navigation links are followed from this page
    QList<Link> links;   // every value the scanner found, in its order
};

Result discover(QByteArrayView page, const Page& where, const Rules& rules);

// Where a link value leads, as the crawl reads it.
struct Resolved {
    bool web = false;      // an http or https address (else another scheme, or no address at all)
    bool external = false; // of another server than the page's
    bool secure = false;   // fetched over https
    bool navigation = false;
    bool taken = false; // the crawl's rules pass it: it is queued unless it was met before
    QString hostPath;   // host[:port] and path, query included, as the queue knows it
};

// What one scan of a page read: every value of every row of the scanner, in its order, the page's first
// base element last (row -1), each with where it leads as Reader::resolve() tells it. Discovery makes it
// while it reads the page, so that re-linking writes the page from it and reads nothing twice.
struct Reading {
    QList<LinkScan::Match> values;
    QList<Resolved> targets; // one for each value
};

// discover(), making reading as well: the page is scanned for every row, navigation links included where
// they are not followed (their links are not part of the result then, as discover() leaves them out).
Result discover(QByteArrayView page, const Page& where, const Rules& rules, Reading* reading);

// The links of one page read as discover() reads them: each value resolved against the page's address
// or against its first base element, which is found when the reader is made (before re-linking turns
// it into a link), and judged by the rules.
class Reader {
public:
    Reader(QByteArrayView page, const Page& where, const Rules& rules);
    // The value value that the scanner's row row found.
    Resolved resolve(int row, QByteArrayView value) const;
    // Whether the page has a base element: its relative links resolve against another address.
    bool hasBase() const;

private:
    struct State;
    std::shared_ptr<const State> m_state;
};

// Where a redirect leads: its target ("Location") read as a link of the page at the address it answers
// is read (a header holds no character references, and no base element stands over it) and resolved
// against that address. A redirect names its target as it is: no folder is guessed for it.
struct Redirect {
    bool web = false;      // an http or https address: nothing else is followed
    bool absolute = false; // the target named its scheme
    bool external = false; // of another server than the page's
    bool secure = false;   // fetched over https
    QString hostPath;      // host[:port] and path, query included, as the queue knows it
};
Redirect resolveRedirect(QByteArrayView location, const Page& where);

// A host/path with the dot segments of its path removed as the web removes them ("/a/./" and
// "/a/b/../" are "/a/"); the query is left as it is. Two addresses the web takes for one compare equal in
// this form.
QString withoutDotSegments(const QString& hostPath);

// The queue's duplicate test's key of a host/path: its case-folded form as UTF-8, without dot segments. A
// text UTF-8 cannot carry unchanged (a lone surrogate) keeps its own code units behind a byte UTF-8 never
// uses, so two different addresses never share a key.
QByteArray addressKey(const QString& hostPath);

// The host/path form of an address the crawl starts from, as a page's link to it gives it: the form the
// queue's duplicate test knows.
QString hostPathOf(const QString& address);

} // namespace PageLinks
