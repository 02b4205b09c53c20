#pragma once
// Reading a page's markup for re-linking (RelinkMarkup.cpp): where a browser reads an address, found in
// one reading of the page's tags, comments, declarations, style sheets and the elements read as text.

#include "crawler/content/LinkScan.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace Relink {

// Where a browser reads a page's markup, in one reading of it: the start tags (from the "<" to past the
// ">" that ends each; a quoted attribute value runs to its closing quote) and the style sheets (each
// style element's content and style attribute's value), each in page order. Comments, end tags,
// declarations, the character data sections of svg and math ("<![CDATA[" to "]]>") and the content of
// the elements a browser reads as text (scripts, style elements, text areas, titles, xmp, iframe,
// noembed, noframes, plaintext, and noscript as a browser that runs scripts reads it) hold neither.
// In a start tag, an address is read from the value of an attribute named so (its name ends in "src",
// "href", "background" or "codebase", any case) and from a meta element's content (a refresh's
// "URL="); every other attribute's value is text. The places are kept as a bit for each byte of the
// page, so that their room is bounded by the page's, however many tags there are.
struct Markup {
    std::vector<quint64> tagStarts; // a start tag begins at the byte
    // The byte begins the value of an attribute read as an address, or is a blank before its first
    // other byte (from the "=" or the opening quote on); all of a meta element's content.
    std::vector<quint64> addresses;
    std::vector<std::pair<qsizetype, qsizetype>> sheets;
    std::vector<std::pair<qsizetype, qsizetype>> styleElements; // the sheets that are style elements
    bool startsTag(qsizetype at) const;
    bool inSheet(qsizetype at) const;
    // Whether at lies in a style element, where a browser decodes no character reference.
    bool inStyleElement(qsizetype at) const;
    // Whether a value that begins at at (or the blanks before it) is one a browser reads as an address in
    // a start tag.
    bool readsAddressAt(qsizetype at) const;
    // Whether a browser reads the scanner's value as an address: an attribute's in a start tag that
    // begins where its match does, where the attribute's value is read as one; a style sheet's inside a
    // style sheet.
    bool readsAddress(const LinkScan::Match& value) const;
};
Markup markupOf(QByteArrayView page);

} // namespace Relink
