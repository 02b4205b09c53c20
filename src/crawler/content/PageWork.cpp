#include "crawler/content/PageWork.h"

#include "common/Failures.h"
#include "common/qvToolbox.h"
#include "crawler/content/MailScan.h"
#include "crawler/content/WorkerText.h"

#include <algorithm>
#include <exception>
#include <future>
#include <new>
#include <utility>
#include <vector>

namespace PageWork {

namespace {
// Pages from this size on are re-linked beside the scans, up to the next size: beside, the re-linking
// makes its copies while the scans still read the cleaned page, a third copy that a larger page does
// without (it is re-linked after the scans, in place of its cleaned copy).
constexpr qsizetype kParallelRelinkBytes = 1024 * 1024;
constexpr qsizetype kParallelRelinkMaxBytes = 8 * 1024 * 1024;

// Waits for the re-linking beside the scans however this frame is left: it reads this frame's page.
struct JoinBeside {
    std::future<QByteArray>& done;
    ~JoinBeside() {
        if (done.valid()) done.wait();
    }
};

// The page's links as its discovery reads them (the base element in force, found on the page before
// re-linking turns it into a link): a link to another site is re-linked to its saved file only where the
// crawl takes it.
Relink::Links linksOf(QByteArrayView page, const Snapshot& snapshot) {
    const PageLinks::Reader reader(page, snapshot.where, snapshot.rules);
    const bool findLinks = snapshot.findLinks;
    Relink::Links links;
    links.resolve = [reader, findLinks](int row, QByteArrayView value) {
        PageLinks::Resolved resolved = reader.resolve(row, value);
        resolved.taken = resolved.taken && findLinks;
        return resolved;
    };
    links.relative = !reader.hasBase();
    return links;
}

// The re-linking's options for a page the clean-up has brought into UTF-8 already (where the
// localization wants it): it is not read through once more to find that out.
Relink::Options cleanedOptions(const Snapshot& snapshot) {
    Relink::Options options = snapshot.relink;
    options.toUtf8 = false;
    return options;
}

// The page's links as its discovery read them, for the re-linking to write from: not where the
// re-linking's steps in place turn a base element into a link, which the page's links are then read with.
bool readingFits(QByteArrayView page) {
    return !WorkerText::holdsBaseTag(page);
}
// The links of page as its discovery read them, each value's place moved to where it stands once the
// re-linking's first step has made every CR LF pair of the page a line feed.
Relink::Links linksRead(std::shared_ptr<PageLinks::Reading> reading, QByteArrayView page) {
    if (page.contains('\r')) {
        std::vector<qsizetype> gone; // the CRs that go
        for (qsizetype i = page.indexOf('\r'); i >= 0 && i + 1 < page.size(); i = page.indexOf('\r', i + 1))
            if (page[i + 1] == '\n') gone.push_back(i);
        const auto moved = [&gone](qsizetype at) {
            return at - (std::lower_bound(gone.begin(), gone.end(), at) - gone.begin());
        };
        for (LinkScan::Match& m : reading->values) {
            m.start = moved(m.start);
            m.valueStart = moved(m.valueStart);
            m.valueEnd = moved(m.valueEnd);
        }
    }
    Relink::Links links;
    links.reading = std::move(reading);
    links.relative = true;
    return links;
}

QByteArray relinkCleaned(QByteArray page, const Snapshot& snapshot, Relink::UnsureList* unsure = nullptr,
                         std::shared_ptr<PageLinks::Reading> reading = {}) {
    Relink::Links links = !snapshot.relink.relink ? Relink::Links()
                          : reading               ? linksRead(std::move(reading), page)
                                                  : linksOf(page, snapshot);
    if (links) links.unsure = unsure;
    return Relink::page(std::move(page), snapshot.directory, cleanedOptions(snapshot), links);
}

// Title, scans and re-linking of a cleaned page.
Result work(QByteArray page, const Snapshot& snapshot, const BesideRunner& beside, const FoundSink& found,
            const RelinkGate& gate = {}) {
    Result result;
    result.title = qvToolbox::HTML_GetPageTitleFromCode(page);
    // Re-linking after the scans writes from the values discovery read; on a large page it may instead
    // read them itself on a second thread meanwhile, when one is free at once (never queued behind other
    // pages' work). Its copies: the page's next form and the one after it,
    // built while the cleaned page is still read beside, or after the scans in its place, and only where
    // an address changes.
    std::promise<QByteArray> relinkedBeside;
    std::future<QByteArray> relinked;
    JoinBeside join{relinked};
    if (snapshot.relink.relink && relinksBeside(page.size()) && beside && (!gate || gate(true))) {
        std::future<QByteArray> pending = relinkedBeside.get_future();
        if (beside([&] {
                try {
                    relinkedBeside.set_value(relinkCleaned(page, snapshot, &result.unsure));
                } catch (...) {
                    relinkedBeside.set_exception(std::current_exception());
                }
            }))
            relinked = std::move(pending);
    }
    // Discovery reads the page's links once for the re-linking after it too.
    std::shared_ptr<PageLinks::Reading> reading;
    if (snapshot.findLinks && snapshot.relink.relink && !relinked.valid() && readingFits(page))
        reading = std::make_shared<PageLinks::Reading>();
    if (snapshot.findLinks)
        result.links = PageLinks::discover(page, snapshot.where, snapshot.rules, reading.get());
    if (snapshot.scanEmails) result.emails = MailScan::candidates(page);
    if (found) {
        Result early;
        early.title = result.title;
        early.links = std::move(result.links);
        early.emails = std::move(result.emails);
        result.links = {};
        result.emails.clear();
        found(std::move(early));
    }
    if (relinked.valid()) {
        result.page = relinked.get();
    } else if (!snapshot.relink.relink || !gate || gate(false)) {
        result.page = relinkCleaned(std::move(page), snapshot, &result.unsure, std::move(reading));
    } else {
        // The copies' room is not the page's yet: the steps in place are taken, and the rest only where
        // an address changes, once the caller has found the room (relinkLaterCaught).
        auto links = std::make_shared<const Relink::Links>(reading ? linksRead(std::move(reading), page)
                                                                   : linksOf(page, snapshot));
        const Relink::Options options = cleanedOptions(snapshot);
        Relink::prepare(page, options);
        if (Relink::changesAddresses(page, snapshot.directory, options, *links)) result.relinkLater = links;
        result.page = std::move(page);
    }
    return result;
}

template <typename Step> Result caught(Step&& step) {
    Result failed;
    try {
        return step();
    } catch (const HvFailure& f) {
        failed.failure = f.kind();
    } catch (const std::bad_alloc&) {
        // The machine's memory ran out: reported as the kind for an exhausted resource.
        failed.failure = StackOverflowException().kind();
    } catch (const std::exception&) {
        // What the library throws is a container's bounds (a length or a position out of range).
        failed.failure = OutOfBoundsException().kind();
    }
    return failed;
}
} // namespace

Result run(QByteArrayView body, const Snapshot& snapshot, const BesideRunner& beside,
           const FoundSink& found) {
    // The same steps, in the same order, as the worker takes them one by one. The clean-up makes the
    // page's own copy (in UTF-8 already where the localization wants it); the received bytes are only
    // read.
    return work(clean(body, snapshot.toUtf8), snapshot, beside, found);
}

QByteArray relink(QByteArray page, const Snapshot& snapshot) {
    // The links are read from the page as it will be saved: in UTF-8 where the localization wants it.
    if (snapshot.relink.toUtf8) page = WorkerText::pageToUtf8(page);
    Relink::Options options = snapshot.relink;
    options.toUtf8 = false;
    Relink::Links links = options.relink ? linksOf(page, snapshot) : Relink::Links();
    return Relink::page(std::move(page), snapshot.directory, options, links);
}

QByteArray clean(QByteArrayView body, bool toUtf8) {
    // The conversion only reads the bytes (and hands them back when they are UTF-8 already): they are
    // lent to it, not copied.
    return toUtf8 ? WorkerText::cleanPage(
                        WorkerText::pageToUtf8(QByteArray::fromRawData(body.data(), body.size())))
                  : WorkerText::cleanPage(body);
}

Result runCaught(QByteArrayView body, const Snapshot& snapshot, const BesideRunner& beside,
                 const FoundSink& found) {
    return caught([&] { return run(body, snapshot, beside, found); });
}

Result runCaught(QByteArray&& response, qsizetype bodyAt, const Snapshot& snapshot,
                 const BesideRunner& beside, const FoundSink& found, const RelinkGate& gate) {
    return caught([&] {
        // Taking the head off the front only moves the array's start.
        QByteArray page = std::move(response);
        page.remove(0, bodyAt);
        if (snapshot.toUtf8) page = WorkerText::pageToUtf8(page);
        WorkerText::cleanPageInPlace(page);
        return work(std::move(page), snapshot, beside, found, gate);
    });
}

void relinkLaterCaught(Result& result, const Snapshot& snapshot) {
    const std::shared_ptr<const Relink::Links> links = std::exchange(result.relinkLater, nullptr);
    if (!links || !result.failure.isEmpty()) return;
    const Result failed = caught([&] {
        // The links it could not be sure of go with the result, as where the re-linking ran at once.
        Relink::Links reporting = *links;
        reporting.unsure = &result.unsure;
        Relink::addresses(result.page, snapshot.directory, cleanedOptions(snapshot), reporting);
        return Result();
    });
    if (failed.failure.isEmpty()) return;
    result.failure = failed.failure;
    result.page = QByteArray();
}

bool relinksBeside(qint64 bytes) {
    return bytes >= kParallelRelinkBytes && bytes < kParallelRelinkMaxBytes;
}

} // namespace PageWork
