#pragma once
// The end of a crawl's rewriting of saved pages (RelinkValues.cpp): the file a written value names, and
// a page's values replaced where a browser reads an address, once the crawl knows where each file is.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace Relink {

// The path of the file a link value names in the folder of a saved page, as a browser reads a path of the
// disk: its character references and then its escapes decoded. The values told (Unsure) are in this
// form, an attribute's, wherever they stand: a style element, which decodes no reference, holds the
// same address with each "&amp;" an "&".
QString fileNamed(const QString& folder, QByteArrayView written);

// The page with every link value that reads as a key of fresh (blanks around it aside) replaced by its
// text, only where a browser reads an address (see Markup): the page's text keeps its bytes. Keys and
// texts are in an attribute's form (see fileNamed), read and written in a style element as it holds
// them. Nothing when no value changed.
std::optional<QByteArray> replaceValues(QByteArrayView page, const QHash<QByteArray, QByteArray>& fresh);
// The same, each value's new text (blanks around it aside) asked of fresh: nothing keeps it as it is.
std::optional<QByteArray> replaceValues(QByteArrayView page,
                                        const std::function<std::optional<QByteArray>(QByteArrayView)>& fresh);

} // namespace Relink
