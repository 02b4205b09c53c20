#pragma once
// The last step of re-linking, once a crawl has ended: a saved page is re-linked while the files it links
// are still to come, so a path it was given for another site's file, or for a name the file's type was
// expected to give, may lead to no file. Each such path is led to the file the crawl saved from its
// address, or else back to the web.

#include "crawler/content/Relink.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace SavedLinks {

struct Page {
    QString path; // the saved page
    QList<Relink::Unsure> unsure;
};

// Rewrites, in each page, every link value written as one of its unsure paths whose file does not exist:
// to the relative path of the file savedAs names for the address (by its save path text), or else to the
// value's fallback; one page at a time, each read whole and written through a temporary file (its time
// of change kept). Stops between pages once goOn answers false. Runs on any thread but the window's.
void fixUp(const QList<Page>& pages, const QHash<QString, QString>& savedAs, const std::function<bool()>& goOn);

} // namespace SavedLinks
