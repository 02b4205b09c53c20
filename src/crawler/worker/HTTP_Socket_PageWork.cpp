// A received page's work in the crawl's thread pool: the worker hands a copy of the page and of its
// settings to the pool, keeps its row, and applies the result on its own thread when it comes back, in
// the order the rules give: links queued, addresses offered, the file saved, the row reported done.
// A result that comes back after the worker was closed, shut or cancelled is dropped: nothing is saved
// after the crawl has ended.
#include "crawler/worker/HTTP_Socket.h"

#include "common/Failures.h"
#include "common/Texts.h"
#include "crawler/worker/WorkerText.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

#include <mutex>

HTTP_Socket::PageMailboxGuard::~PageMailboxGuard() {
    if (!box) return;
    std::lock_guard<std::mutex> hold(box->lock);
    box->owner = nullptr;
}

QThreadPool* HTTP_Socket::PageWorkPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(qMax(1, QThread::idealThreadCount()));
        // Threads stay for the next pages of a crawl rather than being made again for each.
        p->setExpiryTimeout(60000);
        // Pages still being worked on when the program ends are finished before anything they use
        // goes away; their results are dropped with their workers.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, p, [p] { p->waitForDone(); });
        return p;
    }();
    return pool;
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
    const QString failure = guardedFailures().count != failuresBefore ? guardedFailures().lastKind : QString();
    if (!m_mailbox.box) {
        m_mailbox.box = std::make_shared<PageMailbox>();
        m_mailbox.box->owner = this;
    }
    m_pendingPage = PendingPage{fileUrl, type, lastModified, consumed, m_closes, CurrentDepthLevel, failure};
    m_pagePending = true;
    const quint64 ticket = ++m_pageTicket;
    std::shared_ptr<PageMailbox> box = m_mailbox.box;
    PagePool->start([box, ticket, body, snapshot = std::move(snapshot)] {
        auto result = std::make_shared<const PageWork::Result>(PageWork::run(body, snapshot));
        std::lock_guard<std::mutex> hold(box->lock);
        if (HTTP_Socket* owner = box->owner)
            QMetaObject::invokeMethod(
                owner, [owner, ticket, result] { owner->PageWorkDone(ticket, *result); }, Qt::QueuedConnection);
    });
    Trace(QStringLiteral("LaunchPageWork"), QStringLiteral("OUT"));
}

void HTTP_Socket::PageWorkDone(quint64 ticket, const PageWork::Result& result) {
    if (!m_pagePending || ticket != m_pageTicket) return;
    m_pagePending = false;
    const PendingPage pending = m_pendingPage;
    // Closed (the user's cancel request, an error) or shut by the window since: nothing more to do.
    if (!isConnected || m_closes != pending.closes) return;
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
        CurrentPageTitle = result.title;
        CurrentDepthLevel = pending.depth;
        const quint64 failuresBefore = guardedFailures().count;
        Link_Apply(result.links);
        if (settings().Prefs_LogEmails == 1) Mail_Offer(result.emails);
        QString failure = pending.failure;
        if (failure.isEmpty() && guardedFailures().count != failuresBefore) failure = guardedFailures().lastKind;
        const auto finish = [this, failure, consumed = pending.consumed, closes = pending.closes](
                                bool saved, const QString& saveFailure) {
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
