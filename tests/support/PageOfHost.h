#pragma once

#include "crawler/content/PageWork.h"

// The work of a page of the test host h.test saved from folder ("/" ended), with no rule yet of what the
// crawl takes.
inline PageWork::Snapshot pageOfHTest(const QString& folder) {
    PageWork::Snapshot s;
    s.where.protocol = QStringLiteral("http://");
    s.where.host = QStringLiteral("h.test");
    s.where.folder = folder;
    s.where.startAuthority = QStringLiteral("h.test");
    s.where.startFolder = QStringLiteral("h.test/");
    return s;
}
