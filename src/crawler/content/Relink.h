#pragma once
// Re-linking saved pages for offline browsing: line ends to the native form, and the links of the page
// led to the files the crawl saves.
//
// Each link value the link scanner finds where a browser reads an address (the values of start tags'
// attributes named so, and the url() and import values of style elements and style attributes; text,
// comments, end tags, other attributes' values, the character data of svg and math, scripts and the other
// elements whose content is text keep every byte, but for an address of the own host in a url() there,
// which loses its scheme and host) is read as link
// discovery reads it: character references and escapes decoded, resolved against the page's address or its
// base element. A value that leads to an address of the own server, or of another server whose file the crawl
// takes (with other hosts' links allowed), becomes the relative path from the page's saved folder to the file
// saved from that address, under the name the saver gives it; such a path never leaves the download folder.
// Every other value (another scheme, a fragment alone, another server's address the crawl does not take or
// cannot fetch) keeps its form, and a relative one a base element gave to another server becomes that
// server's address. Each path to a saved file, written or read as one already, is told to the caller
// (Unsure), who settles it once the crawl has ended: the crawl may never save its file, or save it under
// another name.
//
// With the site's folder hierarchy, nine passes then rewrite the other SRC, BACKGROUND and HREF values
// as written: a value below the page's folder loses the folder, one from the root climbs out of it, and
// a folder of the saved copy points at its index page. The rewriting of one attribute with one quote
// (double, single, none) walks the page field by field, a field being the text between two occurrences
// of the attribute; the value of a field that needs rewriting, where it stands in a start tag, is
// replaced where "quote + value + quote" first occurs as an address's value in a start tag of the page as
// rewritten so far (what stands in text, or in another attribute's value, keeps its bytes). It builds the result
// left to right into a new buffer and only goes back into what it built where a value's first occurrence lies
// there.
//
// The files of re-linking, each with one concern:
// - Relink.cpp (this header): rewriting a page's values, from prepare() and the scheme and host cut
//   (cutSchemes) to the nine attribute passes (pass, rewriteValue) and their search helpers.
// - RelinkMarkup.h/.cpp: reading a page's markup, where a browser reads an address (Markup, markupOf).
// - SavedPlaces.h/.cpp: where the file of an address is saved, seen from the page, and the name the saver
//   gives it (SavedPlaces, pathLink).
// - RelinkValues.h/.cpp: the crawl's end rewriting saved pages once it knows their files (fileNamed,
//   replaceValues).
// - RelinkInternal.h: the forms an address is written in where it stands, shared by these files.

#include "common/TextGrid.h"
#include "crawler/content/LinkScan.h"
#include "crawler/content/PageLinks.h"
#include "crawler/content/RelinkMarkup.h"
#include "crawler/content/RelinkValues.h"
#include "crawler/content/UnsureList.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Relink {

struct Options {
    bool relink = true;         // off: only line ends change
    bool allowExternal = false; // other hosts' links lead to their saved files
    bool toUtf8 = false;        // the localization converts page text to UTF-8
    QByteArray host;            // the page's own host, and its port (0: none written)
    qint64 port = 0;
    bool secure = false;   // the page came over https: its port, when none is written, is 443
    bool hierarchy = true; // files are saved in the site's folders (otherwise all in the host's folder)
    TextGrid map{0, 0};    // the file-type map, for the names files are saved under
    // A value that reads as the path to a file the page's links do not ask for is written as its address
    // on the web (see Unsure::web): the crawl's save leads it back to the path where the file is to come.
    bool unaskedToWeb = false;
    // The addresses (by save path text) whose rows ended without a file: a value leading to one is written
    // as its address on the web too, in its final form (see UnsureLinks.h).
    std::shared_ptr<const QSet<QString>> ended;
    bool operator==(const Options&) const = default;
};

// How the page's links read: what a link value that the scanner's row row found leads to, as the crawl
// reads it, and whether a relative value resolves against the page's own address (the page has no base
// element).
struct Links {
    std::function<PageLinks::Resolved(int row, QByteArrayView value)> resolve;
    bool relative = true;
    // Where each value written as an Unsure path is told (once for each value and scanner's row); may be
    // null.
    UnsureList* unsure = nullptr;
    // The values link discovery read from the page, with where each leads (resolve is then not asked),
    // each at its place in the page as prepare() leaves it: the caller moves them past the line ends it
    // changes, and reads a page whose base element it turns into a link anew.
    std::shared_ptr<const PageLinks::Reading> reading;
    explicit operator bool() const { return resolve || reading; }
};

// The links of page read against host, port and folder directory of options, every address counted
// as taken: what re-linking uses when no reading is handed to it.
Links linksOf(QByteArrayView page, const Options& options, const QString& directory);

// The whole re-linking of a page whose folder is directory ("/" or "/a/b/"; empty: no attribute is
// rewritten). A page handed over (moved) is let go as soon as a step has made its own copy. Without links,
// the page's own are read as linksOf reads them.
QByteArray page(QByteArray page, const QString& directory, const Options& options, const Links& links = {});

// The whole re-linking in two parts. First the steps that change the page in its own place (the UTF-8
// form where the options ask it, line ends, the base element); then those that build the page anew
// where an address changes. The links are read before prepare() (it turns the base element into a
// link); without, addresses() reads them from the page as it then is.
void prepare(QByteArray& page, const Options& options);
void addresses(QByteArray& page, const QString& directory, const Options& options, const Links& links = {});

// A relative path of the disk (folders and a name, "/" between them) as a relative address in a page:
// each part escaped as re-linking writes it (SavedPlaces.cpp).
QByteArray pathLink(const QString& relative);

// Whether addresses() would change the page (as prepare() leaves it), found without a copy: the walk
// stops at the first value that changes. The same links as addresses() takes.
bool changesAddresses(const QByteArray& page, const QString& directory, const Options& options,
                      const Links& links = {});

// The rewriting of one attribute with one quote ("\"", "'" or "").
QByteArray pass(const QString& directory, const QByteArray& page, const QByteArray& attribute,
                const QByteArray& quote);

// The steps of the whole re-linking, one by one. The page's first base element (a tag, never text
// that names one) made an ordinary link, so that the saved copy's links lead within it.
QByteArray withoutBaseElement(const QByteArray& page);
// The page with the link values at values (the link scanner's matches, in any order; a place found by
// several rows is taken once) led to the files saved from them, as the opening comment says.
QByteArray cutSchemes(const QByteArray& page, QList<LinkScan::Match> values, const Options& options,
                      const QString& directory = QString(), const Links& links = {});
// The new form of one value for a page in folder directory: a value below the folder loses the folder,
// a value from the root climbs out of it, and a folder of the saved copy points at its index page.
// A value that points out of the saved copy (a scheme, or "//" and a host) keeps its form.
QByteArray rewriteValue(const QByteArray& value, const QByteArray& directory);

} // namespace Relink
