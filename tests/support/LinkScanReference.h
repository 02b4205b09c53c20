#pragma once
// The link scanner as its rows are written: each row's regular expression applied to the whole page, one
// row after the other, a search resuming right after the value it found last. Simple to read and twenty
// passes over the page; the tests and benchmarks hold the fast scanner to it.

#include "crawler/content/LinkScan.h"

namespace LinkScanReference {

// What LinkScan::scan gives, by the rows' regular expressions.
QList<LinkScan::Match> scan(QByteArrayView page, int which = LinkScan::All);

} // namespace LinkScanReference
