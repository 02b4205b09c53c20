#pragma once
// The work that follows a page's arrival, as one pure function of the page's bytes and a snapshot of
// the worker's settings: clean-up, title, link discovery, e-mail scan and re-linking. It touches nothing
// but its arguments, so it can run on any thread; the worker applies its result (links queued,
// addresses offered, the page saved) on its own thread afterwards.

#include "crawler/content/PageLinks.h"
#include "crawler/content/Relink.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>

namespace PageWork {

// A copy of everything the work reads: the page's address and the crawl's rules. Nothing in it refers
// back to the worker or the application's settings.
struct Snapshot {
    bool toUtf8 = false;   // the localization converts page text to UTF-8
    bool findLinks = true; // off: the page yields no links (its rules could not be read)
    PageLinks::Page where;
    PageLinks::Rules rules;
    Relink::Options relink;
    QString directory; // the page's folder, for re-linking
    bool scanEmails = false;
    bool operator==(const Snapshot&) const = default;
};

struct Result {
    QByteArray page; // cleaned and re-linked: the bytes to save
    QString title;
    PageLinks::Result links;
    QStringList emails; // the addresses the e-mail scan read, in page order
    // The kind of the failure that stopped the work (the rest is then empty); empty when it finished.
    QString failure;
};

// Starts a task at once on another thread, if one is free; false: none is, and the caller does the work.
using BesideRunner = std::function<bool(std::function<void()> task)>;

// Takes what the scans found (title, links, e-mail addresses; no page) as soon as they are done, before
// the page is re-linked: the crawl can queue the links while the page is still being worked on.
using FoundSink = std::function<void(Result&& found)>;

// With beside, a large page is re-linked on a second thread while the scans run. With found, the title,
// links and addresses go there instead of into the result. Failures of the steps (the failure kinds of
// the program) are thrown; failureOf() gives the kind a caught one is reported with.
Result run(QByteArrayView body, const Snapshot& snapshot, const BesideRunner& beside = {},
           const FoundSink& found = {});

// The clean-up of a page's bytes, the first step of run(): in UTF-8 when toUtf8, empty lines and runs
// of blanks removed outside the elements whose text is shown as written.
QByteArray clean(QByteArrayView body, bool toUtf8);

// The re-linking of a cleaned page, the last step of run(), in the snapshot's folder.
QByteArray relink(const QByteArray& page, const Snapshot& snapshot);

// The work on the page as run() does it, but a failure is caught and returned as the result's failure
// (found has then been given nothing, or everything it gets).
Result runCaught(QByteArrayView body, const Snapshot& snapshot, const BesideRunner& beside = {},
                 const FoundSink& found = {});

} // namespace PageWork
