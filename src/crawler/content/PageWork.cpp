#include "crawler/content/PageWork.h"

#include "common/qvToolbox.h"
#include "crawler/content/MailScan.h"
#include "crawler/content/WorkerText.h"

#include <future>

namespace PageWork {

namespace {
// Pages from this size on are re-linked beside the scans.
constexpr qsizetype kParallelRelinkBytes = 1024 * 1024;
} // namespace

Result run(const QByteArray& body, const Snapshot& snapshot) {
    Result result;
    // The same steps, in the same order, as the worker takes them one by one.
    QByteArray page = snapshot.toUtf8 ? WorkerText::pageToUtf8(body) : body;
    page = WorkerText::collapsePage(page);
    result.title = qvToolbox::HTML_GetPageTitleFromCode(page);
    const QByteArray bytes = snapshot.toUtf8 ? WorkerText::pageToUtf8(page) : page;
    // Re-linking reads the page as the scans do and needs nothing they find: on a large page it runs on a
    // thread of its own meanwhile.
    std::future<QByteArray> relinked;
    if (page.size() >= kParallelRelinkBytes)
        relinked = std::async(std::launch::async,
                              [&] { return Relink::page(page, snapshot.directory, snapshot.relink); });
    if (snapshot.findLinks) result.links = PageLinks::discover(bytes, snapshot.where, snapshot.rules);
    if (snapshot.scanEmails) result.emails = MailScan::candidates(bytes);
    result.page = relinked.valid() ? relinked.get() : Relink::page(page, snapshot.directory, snapshot.relink);
    return result;
}

} // namespace PageWork
