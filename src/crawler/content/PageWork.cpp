#include "crawler/content/PageWork.h"

#include "common/Failures.h"
#include "common/qvToolbox.h"
#include "crawler/content/MailScan.h"
#include "crawler/content/WorkerText.h"

#include <exception>
#include <future>
#include <new>

namespace PageWork {

namespace {
// Pages from this size on are re-linked beside the scans.
constexpr qsizetype kParallelRelinkBytes = 1024 * 1024;

// Waits for the re-linking beside the scans however this frame is left: it reads this frame's page.
struct JoinBeside {
    std::future<QByteArray>& done;
    ~JoinBeside() {
        if (done.valid()) done.wait();
    }
};
} // namespace

Result run(QByteArrayView body, const Snapshot& snapshot, const BesideRunner& beside,
           const FoundSink& found) {
    Result result;
    // The same steps, in the same order, as the worker takes them one by one. The clean-up makes the
    // page's own copy; the received bytes are only read.
    const QByteArray page = clean(body, snapshot.toUtf8);
    result.title = qvToolbox::HTML_GetPageTitleFromCode(page);
    const QByteArray bytes = snapshot.toUtf8 ? WorkerText::pageToUtf8(page) : page;
    // Re-linking reads the page as the scans do and needs nothing they find (it judges another site's
    // links itself): on a large page it runs on a second thread meanwhile, when one is free at once
    // (never queued behind other pages' work).
    std::promise<QByteArray> relinkedBeside;
    std::future<QByteArray> relinked;
    JoinBeside join{relinked};
    if (page.size() >= kParallelRelinkBytes && beside) {
        std::future<QByteArray> pending = relinkedBeside.get_future();
        if (beside([&] {
                try {
                    relinkedBeside.set_value(relink(page, snapshot));
                } catch (...) {
                    relinkedBeside.set_exception(std::current_exception());
                }
            }))
            relinked = std::move(pending);
    }
    if (snapshot.findLinks) result.links = PageLinks::discover(bytes, snapshot.where, snapshot.rules);
    if (snapshot.scanEmails) result.emails = MailScan::candidates(bytes);
    if (found) {
        Result early;
        early.title = result.title;
        early.links = std::move(result.links);
        early.emails = std::move(result.emails);
        result.links = {};
        result.emails.clear();
        found(std::move(early));
    }
    result.page = relinked.valid() ? relinked.get() : relink(page, snapshot);
    return result;
}

QByteArray relink(const QByteArray& page, const Snapshot& snapshot) {
    // A link to another site is re-linked to its saved file only where the crawl takes it.
    const Relink::Taken taken = [&snapshot](int row, QByteArrayView value) {
        return snapshot.findLinks && PageLinks::takes(row, value, snapshot.where, snapshot.rules);
    };
    return Relink::page(page, snapshot.directory, snapshot.relink, taken);
}

QByteArray clean(QByteArrayView body, bool toUtf8) {
    return toUtf8 ? WorkerText::cleanPage(WorkerText::pageToUtf8(body.toByteArray()))
                  : WorkerText::cleanPage(body);
}

Result runCaught(QByteArrayView body, const Snapshot& snapshot, const BesideRunner& beside,
                 const FoundSink& found) {
    Result failed;
    try {
        return run(body, snapshot, beside, found);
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

} // namespace PageWork
