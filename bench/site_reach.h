#pragma once
// What a crawl's copy of a served site lacks and what it cost the server, judged as a browser would and
// not by the crawl's own link scanner (whose faults it is meant to show):
//
// - the links of every saved page of the site, read from the site's own file (what the server sent):
//   the elements and attributes the crawl follows in Web Site mode, their character references decoded,
//   leading and trailing ASCII whitespace stripped, resolved against the page's address (or its first
//   base element) by RFC 3986, fragment dropped; those of the site's own address that name a file of the
//   served folder should be in the copy, and those it lacks are missed;
// - the saved files no saved page links to (the start page aside): addresses nobody wrote;
// - the server's access log: requests per saved file, GET and HEAD apart.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace SiteReach {

struct Report {
    bool located = false;   // the copy's folder of the site was found (the start page is in it)
    int pagesRead = 0;      // saved pages of the site whose links were read
    int linkedFiles = 0;    // files of the site those pages link to
    QStringList missed;     // linked, not saved: "path (linked from page)", sorted
    QStringList unlinked;   // saved, linked from no saved page
    QStringList foreign;    // saved under the site's folder, yet no file of the site
    QStringList sheetOnly;  // named only by url() or @import of the site's style sheets, not saved
    QStringList objectOnly; // named only by object elements (data), which the crawl does not follow
    // The access log, the requests of this crawl alone.
    int gets = 0;
    int heads = 0;
    int otherMethods = 0;
    int savedFiles = 0;       // saved files of the site
    int requestsOfSaved = 0;  // requests whose path is a saved file
    QStringList askedAgain;   // saved files requested more than once: "path: 2 GET, 1 HEAD", sorted
    QStringList unsavedAsked; // paths requested that are no saved file: "path: 1 GET"
};

// copy: the crawl's download folder; siteRoot: the served folder; start: the crawl's start address (its
// scheme, host and port are the site's); requests: the access log's lines of this crawl ("GET /path").
Report analyse(const QString& copy, const QString& siteRoot, const QUrl& start, const QStringList& requests);

// The links of one page as a browser reads them, resolved against pageUrl and without their fragment:
// those of the elements the crawl follows, and apart those of object elements. Exposed for a check of
// the reading itself.
struct PageLinks {
    QList<QUrl> followed;
    QList<QUrl> objects;
};
PageLinks linksOf(const QByteArray& page, const QUrl& pageUrl);

// Prints the report in a few lines, each starting with name.
void print(const char* name, const Report& report);

} // namespace SiteReach
