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
#include <memory>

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
    // Whatever keeps the page's room in the crawl's budget for bodies: held until the page is saved.
    std::shared_ptr<const void> room;
    QString title;
    PageLinks::Result links;
    QStringList emails; // the addresses the e-mail scan read, in page order
    // The re-linked values that lead to a file the crawl may save under another name or not at all: taken
    // by the page's save (whose thread is their one reader once the work is done), so that they go with it.
    mutable Relink::UnsureList unsure;
    // The kind of the failure that stopped the work (the rest is then empty); empty when it finished.
    QString failure;
    // Set when the re-linking waits for its copies' room (see RelinkGate): page is then cleaned, its
    // steps in place taken, and relinkLaterCaught() makes the rest.
    std::shared_ptr<const Relink::Links> relinkLater;
};

// Starts a task at once on another thread, if one is free; false: none is, and the caller does the work.
using BesideRunner = std::function<bool(std::function<void()> task)>;

// Takes what the scans found (title, links, e-mail addresses; no page) as soon as they are done, before
// the page is re-linked: the crawl can queue the links while the page is still being worked on.
using FoundSink = std::function<void(Result&& found)>;

// Asked before the re-linking makes copies the caller must find room for, with whether it would run
// beside the scans: true, it goes on. False beside: it runs after the scans. False after them: only
// where an address changes (found without a copy) does the result come back with relinkLater set.
using RelinkGate = std::function<bool(bool beside)>;

// With beside, a large page (not a very large one, see PageWork.cpp) is re-linked on a second thread
// while the scans run. With found, the title, links and addresses go there instead of into the result.
// Failures of the steps (the failure kinds of the program) are thrown; failureOf() gives the kind a
// caught one is reported with.
Result run(QByteArrayView body, const Snapshot& snapshot, const BesideRunner& beside = {},
           const FoundSink& found = {});

// The clean-up of a page's bytes, the first step of run(): in UTF-8 when toUtf8, empty lines and runs
// of blanks removed outside the elements whose text is shown as written.
QByteArray clean(QByteArrayView body, bool toUtf8);

// The re-linking of a cleaned page, the last step of run(), in the snapshot's folder. A page handed over
// (moved) is let go as soon as the re-linking has its own copy.
QByteArray relink(QByteArray page, const Snapshot& snapshot);

// The work on the page as run() does it, but a failure is caught and returned as the result's failure
// (found has then been given nothing, or everything it gets).
Result runCaught(QByteArrayView body, const Snapshot& snapshot, const BesideRunner& beside = {},
                 const FoundSink& found = {});

// The same work on a body handed over, response from bodyAt on: the page is cleaned in the body's own
// place when nothing else shares it, so that the work's only copies are the re-linking's (their room is
// the caller's to find before: see BodyBudget::workRoom).
Result runCaught(QByteArray&& response, qsizetype bodyAt, const Snapshot& snapshot,
                 const BesideRunner& beside, const FoundSink& found, const RelinkGate& gate = {});

// The re-linking a result left for later (relinkLater), on its page, once its room is found; a failure
// is caught as runCaught catches it.
void relinkLaterCaught(Result& result, const Snapshot& snapshot);

// Whether a page of bytes is re-linked beside its scans (on a second thread, when one is free) rather
// than after them: its copies are then made while the cleaned page is still read.
bool relinksBeside(qint64 bytes);

} // namespace PageWork
