#pragma once
// Re-linking saved pages for offline browsing: line ends to the native form; links to the own host lose
// scheme and host; links from the site root become relative paths that climb out of the page's folder;
// links to folders point at their index page.
//
// Scheme and host go from link values only, the values the link scanner reads (attribute values and
// style-sheet url() values), and only from their start: text a reader sees keeps its addresses. A value
// is the own host's when its host is the whole host name and its port the page's (written, or left out
// where the page's port is the scheme's own); another port, or a longer name that merely begins with the
// host, is another host. A value that begins with "//" and a host is read with the page's own scheme.
// With other hosts' links allowed, every other value loses an http or https scheme (or its "//"), so
// that it begins with its host name; without, it keeps its exact form.
//
// The rewriting of one attribute (SRC, BACKGROUND, HREF) with one quote (double, single, none) walks
// the page field by field, a field being the text between two occurrences of the attribute; the value
// of a field that needs rewriting is replaced where "quote + value + quote" first occurs in the page as
// rewritten so far. It builds the result left to right into a new buffer and only goes back into what
// it built where a value's first occurrence lies there.

#include "crawler/content/LinkScan.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>

namespace Relink {

struct Options {
    bool relink = true;         // off: only line ends change
    bool allowExternal = false; // other hosts' links lose their scheme too
    bool toUtf8 = false;        // the localization converts page text to UTF-8
    QByteArray host;            // the page's own host, and its port (0: none written)
    qint64 port = 0;
    bool secure = false; // the page came over https: its port, when none is written, is 443
    bool operator==(const Options&) const = default;
};

// Whether the crawl takes the link value value that the scanner's row row found on the page: a file it
// will save. Empty: every link value counts as taken.
using Taken = std::function<bool(int row, QByteArrayView value)>;

// The whole re-linking of a page whose folder is directory ("/" or "/a/b/"; empty: no attribute is
// rewritten). A page handed over (moved) is let go as soon as a step has made its own copy.
QByteArray page(QByteArray page, const QString& directory, const Options& options, const Taken& taken = {});

// The whole re-linking in two parts. First the steps that change the page in its own place (the UTF-8
// form where the options ask it, line ends, the base element); then those that build the page anew
// where an address changes.
void prepare(QByteArray& page, const Options& options);
void addresses(QByteArray& page, const QString& directory, const Options& options, const Taken& taken = {});

// The rewriting of one attribute with one quote ("\"", "'" or "").
QByteArray pass(const QString& directory, const QByteArray& page, const QByteArray& attribute,
                const QByteArray& quote);

// The steps of the whole re-linking, one by one. The page's first base element (a tag, never text
// that names one) made an ordinary link, so that the saved copy's links lead within it.
QByteArray withoutBaseElement(const QByteArray& page);
// The page with the link values at values (the link scanner's matches, in any order; a place found by
// several rows is cut once) cut as the options say: the own host's scheme and host; with other hosts
// allowed, every address of another host the crawl takes becomes the path from the page's folder
// directory to the file saved from it.
QByteArray cutSchemes(const QByteArray& page, QList<LinkScan::Match> values, const Options& options,
                      const QString& directory = QString(), const Taken& taken = {});
// The new form of one value for a page in folder directory: a value below the folder loses the folder,
// a value from the root climbs out of it, and a folder of the saved copy points at its index page.
// A value that points out of the saved copy (a scheme, or "//" and a host) keeps its form.
QByteArray rewriteValue(const QByteArray& value, const QByteArray& directory);

} // namespace Relink
