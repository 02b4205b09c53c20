#pragma once
// Re-linking as it is written down: the page rewritten in place, one value after the other, each pass
// over the page as the one before left it. The tests and benchmarks hold the fast re-linker to it.

#include "crawler/content/Relink.h"

namespace RelinkReference {

// What Relink::page gives, with the link values found by the reference scanner and the passes below.
QByteArray page(const QByteArray& page, const QString& directory, const Relink::Options& options,
                const Relink::Links& links = {});

// What Relink::pass gives.
QByteArray pass(const QString& directory, const QByteArray& page, const QByteArray& attribute,
                const QByteArray& quote);

} // namespace RelinkReference
