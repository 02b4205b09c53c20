#pragma once
// The last step of re-linking, once a crawl has ended or was stopped: a saved page is re-linked while the
// files it links are still to come, so a path it was given may lead to no file (the row failed, was
// redirected, lay past the depth or was still waiting at the stop; another site's file; a name the file's
// type was expected to give). Each such path is led to the file the crawl saved from its address, or
// from where its address redirected, or else back to the address on the web. A path to a file that is
// there, from this crawl or an earlier one, stays.

#include "crawler/content/Relink.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace SavedLinks {

// A saved page and its unsure values, held until the crawl ends. A page may name as many paths as it has
// links: pack() keeps them as their texts one after the other, each as the part it does not share with
// the one before, rather than as three strings each. It runs on any thread, the disk pool's rather than
// the window's; until it has run the list serves as it came.
class Page {
public:
    Page(const QString& path, const QList<Relink::Unsure>& unsure) : path(path), m_unsure(unsure) {}
    void pack();
    // Calls visit with each unsure value, in the order given.
    void forEach(const std::function<void(const Relink::Unsure&)>& visit) const;

    const QString path; // the saved page

private:
    mutable std::mutex m_lock;
    QList<Relink::Unsure> m_unsure;
    std::vector<char> m_packed;
};

// What the crawl saved, by save path text: the file saved from an address, and the address a redirect
// led on to.
struct Sources {
    QHash<QString, QString> savedAs;
    QHash<QString, QString> movedTo;
};

// Rewrites, in each page, every link value written as one of its unsure paths whose file does not exist:
// to the relative path of the file sources name for the address (after its redirects), or else to the
// value's fallback; and every value the save wrote as its fallback already (Relink::Unsure::web) whose
// file came after all, to that file. One page at a time, each read (and written, through a temporary file, its time of
// change kept) only where such a value needs it; each file is looked for on disk once. Stops between
// pages once goOn answers false. Runs on any thread but the window's.
void fixUp(const QList<std::shared_ptr<Page>>& pages, const Sources& sources,
           const std::function<bool()>& goOn);

} // namespace SavedLinks
