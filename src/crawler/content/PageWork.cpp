#include "crawler/content/PageWork.h"

#include "common/qvToolbox.h"
#include "crawler/content/MailScan.h"
#include "crawler/content/WorkerText.h"

namespace PageWork {

Result run(const QByteArray& body, const Snapshot& snapshot) {
    Result result;
    // The same steps, in the same order, as the worker takes them one by one.
    QByteArray page = snapshot.toUtf8 ? WorkerText::pageToUtf8(body) : body;
    page = WorkerText::collapsePage(page);
    result.title = qvToolbox::HTML_GetPageTitleFromCode(page);
    const QByteArray bytes = snapshot.toUtf8 ? WorkerText::pageToUtf8(page) : page;
    if (snapshot.findLinks) result.links = PageLinks::discover(bytes, snapshot.where, snapshot.rules);
    if (snapshot.scanEmails) result.emails = MailScan::candidates(bytes);
    result.page = Relink::page(page, snapshot.directory, snapshot.relink);
    return result;
}

} // namespace PageWork
