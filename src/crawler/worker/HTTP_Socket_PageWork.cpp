// A received page's work through its executor (the crawl's page pool): the worker hands the received
// bytes (shared, not copied) and a copy of its settings over, keeps its row, and applies the result on
// its own thread as it comes back in two messages, in the order the rules give: first what the scans
// found (links queued, addresses offered), as soon as they are done, so that other connections can
// fetch them while the page is re-linked; then the page (the file saved, the row reported done). The
// links of a page go into the queue in turns of a few milliseconds, so that a page of very many links
// never holds up the window; the page waits for the last of them. A message that comes back after the
// worker was closed, shut or cancelled is dropped: nothing is saved after the crawl has ended. Work that
// fails comes back as a failed result: the row fails, the crawl goes on.
#include "crawler/worker/HTTP_Socket.h"

#include "core/Main.h"
#include "common/Failures.h"
#include "common/Texts.h"
#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/HTTP_InterfaceHandler.h"
#include "crawler/worker/PageExecutor.h"
#include "crawler/worker/WorkerText.h"

#include <QMetaObject>
#include <QPointer>

#include <mutex>

HTTP_Socket::PageMailboxGuard::~PageMailboxGuard() {
    if (!box) return;
    std::lock_guard<std::mutex> hold(box->lock);
    box->owner = nullptr;
}

void HTTP_Socket::SnapshotLinkParts(PageWork::Snapshot& s) {
    // The depth of the page is that of its queue row; the links found on it lie one deeper.
    CurrentDepthLevel = PageDepth();
    s.where = LinkPage();
    s.rules = LinkRules();
}

void HTTP_Socket::SnapshotOtherParts(PageWork::Snapshot& s) const {
    s.toUtf8 = WorkerText::convertsToUtf8(Version::kLanguageCode());
    s.relink = RelinkOptions();
    s.directory = CurrentURL;
    s.scanEmails = settings().Prefs_LogEmails == 1 && s.findLinks;
}

PageWork::Snapshot HTTP_Socket::PageSnapshot() {
    PageWork::Snapshot s;
    // What link discovery reads is read as Link_Parse reads it, and a failure is reported as there: the
    // page then yields no links but is still re-linked and saved.
    s.findLinks = guarded(QStringLiteral("[HTTP_Socket] Link_Parse (method)"), [&] { SnapshotLinkParts(s); });
    SnapshotOtherParts(s);
    return s;
}

std::shared_ptr<const PageWork::Snapshot> HTTP_Socket::PageAheadSnapshot() {
    // As PageSnapshot makes it, without a word to the logs: a snapshot that fails here is simply not
    // made, and the page (if it is one) goes to the pool as always.
    const qint64 depthBefore = CurrentDepthLevel;
    std::shared_ptr<PageWork::Snapshot> s;
    try {
        auto made = std::make_shared<PageWork::Snapshot>();
        SnapshotLinkParts(*made);
        SnapshotOtherParts(*made);
        s = std::move(made);
    } catch (...) {
        s.reset();
    }
    CurrentDepthLevel = depthBefore;
    return s;
}

void HTTP_Socket::LaunchPageWork(const QByteArray& response, qsizetype bodyAt, const QString& fileUrl,
                                 const QString& type, const QString& lastModified, qsizetype consumed) {
    Trace(QStringLiteral("LaunchPageWork"), QStringLiteral("IN"));
    const quint64 failuresBefore = guardedFailures().count;
    PageWork::Snapshot snapshot = PageSnapshot();
    // A page whose links could not be read is still saved, but its row ends as failed.
    const QString failure =
        guardedFailures().count != failuresBefore ? guardedFailures().lastKind : QString();
    if (!m_mailbox.box) {
        m_mailbox.box = std::make_shared<PageMailbox>();
        m_mailbox.box->owner = this;
    }
    m_pendingPage = PendingPage{fileUrl, type, lastModified, consumed, m_closes, CurrentDepthLevel, failure};
    m_pagePending = true;
    const quint64 ticket = ++m_pageTicket;
    // Worked on already where it arrived, with the same bytes and the same snapshot: the result comes back
    // as the pool's would, without a thread of the pool being woken for it.
    const PageAhead ahead = TakePageAhead();
    if (ahead.result && ahead.snapshot && *ahead.snapshot == snapshot &&
        QByteArrayView(ahead.body) == QByteArrayView(response).sliced(bodyAt)) {
        // Two messages, in the order the pool sends them.
        if (ahead.found)
            QMetaObject::invokeMethod(
                this, [this, ticket, found = ahead.found] { PageLinksFound(ticket, found); },
                Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            this, [this, ticket, result = ahead.result] { PageWorkDone(ticket, result); },
            Qt::QueuedConnection);
        Trace(QStringLiteral("LaunchPageWork"), QStringLiteral("OUT"));
        return;
    }
    std::shared_ptr<PageMailbox> box = m_mailbox.box;
    PageExecutor* executor = PagePool ? PagePool : &Engine().pages();
    const bool accepted =
        executor->submit([box, ticket, response, bodyAt, executor, snapshot = std::move(snapshot)] {
            const auto beside = [executor](std::function<void()> task) {
                return executor->tryBeside(std::move(task));
            };
            // Each message is posted under the lock that the worker's going takes, in the order made here:
            // the worker's thread receives them in that order.
            const auto post = [&box, ticket](std::shared_ptr<const PageWork::Result> result, bool links) {
                std::lock_guard<std::mutex> hold(box->lock);
                if (HTTP_Socket* owner = box->owner)
                    QMetaObject::invokeMethod(
                        owner,
                        [owner, ticket, result, links] {
                            if (links)
                                owner->PageLinksFound(ticket, result);
                            else
                                owner->PageWorkDone(ticket, result);
                        },
                        Qt::QueuedConnection);
            };
            const auto found = [&post](PageWork::Result&& early) {
                post(std::make_shared<const PageWork::Result>(std::move(early)), true);
            };
            post(std::make_shared<const PageWork::Result>(
                     PageWork::runCaught(QByteArrayView(response).sliced(bodyAt), snapshot, beside, found)),
                 false);
        });
    // Refused: the crawl's threads are shutting down, and the page goes with them.
    if (!accepted) m_pagePending = false;
    Trace(QStringLiteral("LaunchPageWork"), QStringLiteral("OUT"));
}

namespace {
constexpr qsizetype kLinksFreedAside = 2000;
} // namespace

struct HTTP_Socket::Admission {
    quint64 ticket = 0;
    std::shared_ptr<const PageWork::Result> found;
    PendingPage pending;
    // The links came ahead of the page, whose own message comes (or came) apart.
    bool ahead = false;
    LinkCursor cursor;
    QString failure; // the kind of the last failure met while the links were admitted
    // The worker as the last turn (or the page's return) left it: the window may run before the next.
    bool connectedAfterTurn = false;
    quint64 closesAfterTurn = 0;
};

void HTTP_Socket::PageLinksFound(quint64 ticket, const std::shared_ptr<const PageWork::Result>& found) {
    if (!m_pagePending || ticket != m_pageTicket || m_pendingPage.linksApplied || m_admitting) return;
    // Closed, shut or cancelled since: the page's own message, which follows, settles the row as it
    // always has.
    if (!isConnected || m_closes != m_pendingPage.closes || isCancelled) return;
    CurrentPageTitle = found->title;
    CurrentDepthLevel = m_pendingPage.depth;
    StartAdmission(ticket, found, m_pendingPage, true);
}

void HTTP_Socket::StartAdmission(quint64 ticket, std::shared_ptr<const PageWork::Result> found,
                                 const PendingPage& pending, bool ahead) {
    // A page of many links is admitted in turns; the worker keeps its row (and the crawl goes on) until
    // the last of them is in the queue.
    auto job = std::make_shared<Admission>();
    job->ticket = ticket;
    job->found = std::move(found);
    job->pending = pending;
    job->ahead = ahead;
    job->connectedAfterTurn = isConnected;
    job->closesAfterTurn = m_closes;
    m_admitting = true;
    // The first turn may run at once, inside this call.
    Handler().Send_RunInTurns([self = QPointer<HTTP_Socket>(this), job](const QDeadlineTimer& deadline) {
        return !self || self->AdmissionTurn(*job, deadline);
    });
}

bool HTTP_Socket::AdmissionTurn(Admission& job, const QDeadlineTimer& deadline) {
    // The page of links that came ahead is not awaited any more: its message is dropped when it comes.
    const auto dropAhead = [&] {
        if (job.ahead && job.ticket == m_pageTicket) {
            m_pagePending = false;
            m_pageWaiting.reset();
        }
    };
    // The window may have run since the last turn (a job's first turn too may wait for other jobs): a
    // worker shut or closed meanwhile has nothing more to do, and a cancelled crawl drops the links not
    // admitted yet.
    if (isConnected != job.connectedAfterTurn || m_closes != job.closesAfterTurn) {
        m_admitting = false;
        dropAhead();
        return true;
    }
    if (isCancelled) {
        m_admitting = false;
        dropAhead();
        guarded(QStringLiteral("[HTTP_Socket] HTTP_ReadParseFull (method)"), [&] {
            HTTP_Buffer.clear();
            GotoNextURLinList();
            Trace(QStringLiteral("PageWorkDone"), QStringLiteral("OUT"));
        });
        return true;
    }
    const quint64 failuresBefore = guardedFailures().count;
    const bool over = Link_ApplySome(job.found->links, job.cursor, deadline);
    if (guardedFailures().count != failuresBefore) job.failure = guardedFailures().lastKind;
    if (!over) {
        job.connectedAfterTurn = isConnected;
        job.closesAfterTurn = m_closes;
        return false;
    }
    m_admitting = false;
    if (job.ahead) {
        if (job.ticket == m_pageTicket && m_pagePending) {
            const quint64 failuresBeforeMail = guardedFailures().count;
            if (settings().Prefs_LogEmails == 1) Mail_Offer(job.found->emails);
            if (m_pendingPage.failure.isEmpty())
                m_pendingPage.failure =
                    guardedFailures().count != failuresBeforeMail ? guardedFailures().lastKind : job.failure;
            m_pendingPage.linksApplied = true;
            // The user's cancel request may have closed the worker among its links: the page in hand is
            // still saved when it comes, as when links and page came together.
            m_pendingPage.closesAfterLinks = m_closes;
            m_pendingPage.connectedAfterLinks = isConnected;
            // The page came while its links were admitted: it is taken up now.
            if (std::shared_ptr<const PageWork::Result> page = std::move(m_pageWaiting))
                PageWorkDone(job.ticket, page);
        }
    } else {
        FinishPage(job.pending, *job.found, job.failure, true);
    }
    // A page of many links leaves as many texts to free: the pool frees them, not the window's thread (a
    // refused task frees them here).
    if (job.found->links.links.size() > kLinksFreedAside) {
        PageExecutor* executor = PagePool ? PagePool : &Engine().pages();
        executor->submit([doomed = std::move(job.found)] {});
    }
    return true;
}

void HTTP_Socket::PageWorkDone(quint64 ticket, const std::shared_ptr<const PageWork::Result>& result) {
    if (!m_pagePending || ticket != m_pageTicket) return;
    // Its links, sent ahead, are still being admitted: the page waits for the last of them.
    if (m_admitting) {
        m_pageWaiting = result;
        return;
    }
    m_pagePending = false;
    const PendingPage pending = m_pendingPage;
    // Closed (the user's cancel request, an error) or shut by the window since: nothing more to do.
    const bool gone = pending.linksApplied
                          ? m_closes != pending.closesAfterLinks || isConnected != pending.connectedAfterLinks
                          : !isConnected || m_closes != pending.closes;
    if (gone) return;
    enum class Next { Nothing, Admit, Finish } next = Next::Nothing;
    const bool handled = guarded(QStringLiteral("[HTTP_Socket] HTTP_ReadParseFull (method)"), [&] {
        Trace(QStringLiteral("PageWorkDone"), QStringLiteral("IN"));
        if (isCancelled) {
            // The crawl was cancelled while the page was worked on: the page is dropped, and the walk
            // closes the worker.
            HTTP_Buffer.clear();
            GotoNextURLinList();
            Trace(QStringLiteral("PageWorkDone"), QStringLiteral("OUT"));
            return;
        }
        if (!result->failure.isEmpty()) {
            // The work itself failed: logged as any page failure, the row fails, nothing is saved.
            if (Main* app = App())
                app->Log_Exception(QStringLiteral("[HTTP_Socket] HTTP_ReadParseFull (method)"),
                                   result->failure);
            HTTP_Buffer.remove(0, qMin(pending.consumed, HTTP_Buffer.size()));
            FailCurrentRow(result->failure);
            Handler().Send_UpdateListRow(QueueIndex, 15, Multilingua::kDone());
            GotoNextURLinList();
            Trace(QStringLiteral("PageWorkDone"), QStringLiteral("OUT"));
            return;
        }
        if (pending.linksApplied) {
            next = Next::Finish;
            return;
        }
        // Links and addresses come with the page.
        CurrentPageTitle = result->title;
        CurrentDepthLevel = pending.depth;
        next = Next::Admit;
    });
    if (next == Next::Admit)
        StartAdmission(ticket, result, pending, false);
    else if (next == Next::Finish)
        FinishPage(pending, *result, QString(), false);
    else {
        if (!handled) AbandonCurrentRow();
        if (UserPressedCancelChord()) HTTP_Close();
    }
}

void HTTP_Socket::FinishPage(const PendingPage& pending, const PageWork::Result& result,
                             const QString& admissionFailure, bool offerAddresses) {
    const bool finished = guarded(QStringLiteral("[HTTP_Socket] HTTP_ReadParseFull (method)"), [&] {
        const quint64 failuresBefore = guardedFailures().count;
        if (offerAddresses && settings().Prefs_LogEmails == 1) Mail_Offer(result.emails);
        // The last failure met since the page came back names the row's failure.
        QString failure = pending.failure;
        if (failure.isEmpty())
            failure =
                guardedFailures().count != failuresBefore ? guardedFailures().lastKind : admissionFailure;
        const auto finish = [this, failure, consumed = pending.consumed,
                             closes = pending.closes](bool saved, const QString& saveFailure) {
            // A save that failed has reported the row itself; any other failure on the way fails it here.
            const QString kind = failure.isEmpty() ? saveFailure : failure;
            if (saved && !kind.isEmpty())
                FailCurrentRow(kind);
            else if (saved)
                AddResultToQueue();
            HTTP_Buffer.remove(0, qMin(consumed, HTTP_Buffer.size()));
            // A worker the user's cancel request closed while its links were queued stays closed.
            if (m_closes == closes) GotoNextURLinList();
        };
        if (settings().Prefs_SaveFile)
            SaveThen(pending.fileUrl, result.page, pending.type, pending.lastModified, finish);
        else
            finish(true, QString());
        Trace(QStringLiteral("PageWorkDone"), QStringLiteral("OUT"));
    });
    if (!finished) AbandonCurrentRow();
    if (UserPressedCancelChord()) HTTP_Close();
}
