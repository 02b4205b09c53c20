// A received page's work through its executor (the crawl's page pool): the worker hands a copy of the
// page and of its settings over, keeps its row, and applies the result on its own thread when it comes
// back as a message, in the order the rules give: links queued, addresses offered, the file saved, the
// row reported done. A result that comes back after the worker was closed, shut or cancelled is
// dropped: nothing is saved after the crawl has ended. Work that fails comes back as a failed result:
// the row fails, the crawl goes on.
#include "crawler/worker/HTTP_Socket.h"

#include "app/core/Main.h"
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

PageWork::Snapshot HTTP_Socket::PageSnapshot() {
    PageWork::Snapshot s;
    s.toUtf8 = WorkerText::convertsToUtf8(Version::kLanguageCode());
    // What link discovery reads is read as Link_Parse reads it, and a failure is reported as there: the
    // page then yields no links but is still re-linked and saved.
    s.findLinks = guarded(QStringLiteral("[HTTP_Socket] Link_Parse (method)"), [&] {
        // The depth of the page is that of its queue row; the links found on it lie one deeper.
        CurrentDepthLevel = PageDepth();
        s.where = LinkPage();
        s.rules = LinkRules();
    });
    s.relink = RelinkOptions();
    s.directory = CurrentURL;
    s.scanEmails = settings().Prefs_LogEmails == 1 && s.findLinks;
    return s;
}

void HTTP_Socket::LaunchPageWork(const QByteArray& body, const QString& fileUrl, const QString& type,
                                 const QString& lastModified, qsizetype consumed) {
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
    std::shared_ptr<PageMailbox> box = m_mailbox.box;
    PageExecutor* executor = PagePool ? PagePool : &Engine().pages();
    const bool accepted = executor->submit([box, ticket, body, executor, snapshot = std::move(snapshot)] {
        const auto beside = [executor](std::function<void()> task) {
            return executor->tryBeside(std::move(task));
        };
        auto result = std::make_shared<const PageWork::Result>(PageWork::runCaught(body, snapshot, beside));
        std::lock_guard<std::mutex> hold(box->lock);
        if (HTTP_Socket* owner = box->owner)
            QMetaObject::invokeMethod(
                owner, [owner, ticket, result] { owner->PageWorkDone(ticket, result); },
                Qt::QueuedConnection);
    });
    // Refused: the crawl's threads are shutting down, and the page goes with them.
    if (!accepted) m_pagePending = false;
    Trace(QStringLiteral("LaunchPageWork"), QStringLiteral("OUT"));
}

namespace {
constexpr qsizetype kLinksFreedAside = 2000;
} // namespace

struct HTTP_Socket::Admission {
    std::shared_ptr<const PageWork::Result> result;
    PendingPage pending;
    LinkCursor cursor;
    QString failure; // the kind of the last failure met while the links were admitted
    // The worker as the last turn (or the page's return) left it: the window may run before the next.
    bool connectedAfterTurn = false;
    quint64 closesAfterTurn = 0;
};

void HTTP_Socket::PageWorkDone(quint64 ticket, const std::shared_ptr<const PageWork::Result>& result) {
    if (!m_pagePending || ticket != m_pageTicket) return;
    m_pagePending = false;
    const PendingPage pending = m_pendingPage;
    // Closed (the user's cancel request, an error) or shut by the window since: nothing more to do.
    if (!isConnected || m_closes != pending.closes) return;
    bool admit = false;
    const bool finished = guarded(QStringLiteral("[HTTP_Socket] HTTP_ReadParseFull (method)"), [&] {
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
        CurrentPageTitle = result->title;
        CurrentDepthLevel = pending.depth;
        admit = true;
    });
    if (!admit) {
        if (!finished) AbandonCurrentRow();
        if (UserPressedCancelChord()) HTTP_Close();
        return;
    }
    // A page of many links is admitted in turns; the worker keeps its row (and the crawl goes on) until
    // the last of them is in the queue.
    auto job = std::make_shared<Admission>();
    job->result = result;
    job->pending = pending;
    job->connectedAfterTurn = isConnected;
    job->closesAfterTurn = m_closes;
    m_admitting = true;
    Handler().Send_RunInTurns([self = QPointer<HTTP_Socket>(this), job](const QDeadlineTimer& deadline) {
        return !self || self->AdmissionTurn(*job, deadline);
    });
}

bool HTTP_Socket::AdmissionTurn(Admission& job, const QDeadlineTimer& deadline) {
    // The window may have run since the last turn (a job's first turn too may wait for other jobs): a
    // worker shut or closed meanwhile has nothing more to do, and a cancelled crawl drops the links not
    // admitted yet.
    if (isConnected != job.connectedAfterTurn || m_closes != job.closesAfterTurn) {
        m_admitting = false;
        return true;
    }
    if (isCancelled) {
        m_admitting = false;
        guarded(QStringLiteral("[HTTP_Socket] HTTP_ReadParseFull (method)"), [&] {
            HTTP_Buffer.clear();
            GotoNextURLinList();
            Trace(QStringLiteral("PageWorkDone"), QStringLiteral("OUT"));
        });
        return true;
    }
    const quint64 failuresBefore = guardedFailures().count;
    const bool over = Link_ApplySome(job.result->links, job.cursor, deadline);
    if (guardedFailures().count != failuresBefore) job.failure = guardedFailures().lastKind;
    if (!over) {
        job.connectedAfterTurn = isConnected;
        job.closesAfterTurn = m_closes;
        return false;
    }
    m_admitting = false;
    FinishPage(job);
    // A page of many links leaves as many texts to free: the pool frees them, not the window's thread (a
    // refused task frees them here).
    if (job.result->links.links.size() > kLinksFreedAside) {
        PageExecutor* executor = PagePool ? PagePool : &Engine().pages();
        executor->submit([doomed = std::move(job.result)] {});
    }
    return true;
}

void HTTP_Socket::FinishPage(const Admission& job) {
    const PendingPage& pending = job.pending;
    const bool finished = guarded(QStringLiteral("[HTTP_Socket] HTTP_ReadParseFull (method)"), [&] {
        const quint64 failuresBefore = guardedFailures().count;
        if (settings().Prefs_LogEmails == 1) Mail_Offer(job.result->emails);
        // The last failure met since the page came back names the row's failure.
        QString failure = pending.failure;
        if (failure.isEmpty())
            failure = guardedFailures().count != failuresBefore ? guardedFailures().lastKind : job.failure;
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
            SaveThen(pending.fileUrl, job.result->page, pending.type, pending.lastModified, finish);
        else
            finish(true, QString());
        Trace(QStringLiteral("PageWorkDone"), QStringLiteral("OUT"));
    });
    if (!finished) AbandonCurrentRow();
    if (UserPressedCancelChord()) HTTP_Close();
}
