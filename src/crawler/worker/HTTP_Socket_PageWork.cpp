// A received page's work through its executor (the crawl's page pool): the worker hands the received
// bytes (shared, not copied) and a copy of its settings over, keeps its row, and applies the result on
// its own thread as it comes back in two messages, in the order the rules give: first what the scans
// found (links queued, addresses offered), as soon as they are done, so that other connections can
// fetch them while the page is re-linked; then the page (the file saved, the row reported done). The
// links of a page go into the queue in turns of a few milliseconds, so that a page of very many links
// never holds up the window; the page waits for the last of them. Work that fails comes back as a failed
// result: the row fails, the crawl goes on.
//
// The row's stage (m_row.stage, the one place that says where a row stands once its response is in).
// The page's links come ahead of it, and the page comes back after them or while they are still admitted:
//
//   links first:  Working --links--> AdmittingAhead --last turn--> AwaitingPage --page--> Saving --> Idle
//   page first:   Working --links--> AdmittingAhead --page, held--> ... --last turn--> Saving --> Idle
//
// A result whose links did not come ahead brings them along:
//
//                 Working --page and links--> AdmittingWithPage --last turn--> Saving --> Idle
//
// A file that is not a page goes from its response straight to Saving. A row whose file is finished at
// once (saving off, or a row the worker does not hold) skips Saving.
//
// Each message and each turn first asks isStale: what comes back for a worker closed or shut since (its
// generation moved on) is dropped, and a cancelled crawl drops the rest of the page. Nothing is saved
// after the crawl has ended. A page waiting in the budget's queue, for its work's room or its
// re-linking's, does not wait for a worker closed, shut or let go, or a crawl cancelled: it gives its
// place and its room up at once, and its row is settled as an empty result settles it.
#include "crawler/worker/HTTP_Socket.h"

#include "common/Failures.h"
#include "common/Texts.h"
#include "crawler/content/WorkerText.h"
#include "crawler/worker/BodyBudget.h"
#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/HTTP_InterfaceHandler.h"
#include "crawler/worker/PageExecutor.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <mutex>
#include <utility>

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
    s.directory = CurrentAddress.folder;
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

PageExecutor& HTTP_Socket::PageWorkExecutor() {
    return PagePool ? *PagePool : Engine().pages();
}

void HTTP_Socket::LetGo(QByteArray& bytes) {
    QByteArray doomed = std::exchange(bytes, QByteArray());
    if (doomed.capacity() < kFreedAsideBytes || (!PagePool && !environment().engine)) return;
    // A refused task frees it here.
    PageWorkExecutor().submit([doomed = std::move(doomed)] {});
}

void HTTP_Socket::DropReceived(qsizetype consumed) {
    m_receivedHandedOver = 0;
    // Removing from an array shared with the page's snapshot would copy all of it first.
    if (consumed >= HTTP_Buffer.size())
        LetGo(HTTP_Buffer);
    else if (consumed > 0)
        HTTP_Buffer.remove(0, consumed);
}

namespace {
// What keeps a page's room in the budget until it is saved.
struct PageRoom {
    std::shared_ptr<const void> body;
    std::shared_ptr<const void> work;
    std::shared_ptr<const void> relink;
};

} // namespace

struct HTTP_Socket::PageTask {
    QByteArray response;
    qsizetype bodyAt = 0;
    QByteArray received; // the buffer the response came in, when the work took it over
    PageWork::Snapshot snapshot;
    std::shared_ptr<const void> bodyHold;
    // The room the work's copies take beside the body's own (the budget's rule), and its hold once given.
    qint64 workBytes = 0;
    std::shared_ptr<const void> workHold;
    // Where the re-linking asks for its copies' room, when they are not covered by the work's.
    std::shared_ptr<BodyBudget> budget;
    const void* crawl = nullptr;
};

// A page's wait for its re-linking's room, asked from the pool, under its mailbox's lock: a grant given
// before the asker has parked its place (at once, inside the ask) is taken up on the asker's own thread; a
// later one sends the re-linking to the pool. While it waits the mailbox keeps it, so that the worker can
// withdraw it: its place, and the page with what follows once given, are then taken away, and a grant
// given meanwhile finds nothing to send.
struct HTTP_Socket::RelinkWait {
    bool asking = true;
    bool given = false;
    BodyBudget::HoldPtr hold;
    std::shared_ptr<BodyBudget::Ticket> place;
    std::shared_ptr<PageTask> task;
    std::function<void(BodyBudget::HoldPtr)> finish;
};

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
    const quint64 run = Generation();
    m_row.page = PendingPage{fileUrl, type, lastModified, consumed, CurrentDepthLevel, failure, run, run, {}};
    m_row.stage = RowStage::Working;
    const quint64 ticket = ++m_row.ticket;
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
    DropWaitingPage();
    auto task = std::make_shared<PageTask>();
    task->response = response;
    task->bodyAt = bodyAt;
    task->snapshot = std::move(snapshot);
    task->bodyHold = TakeBodyHold();
    // The response goes with its page's work, which cleans the page in its place; the worker keeps only
    // its count. A buffer holding more than this response keeps it all.
    if (consumed >= HTTP_Buffer.size()) {
        task->received = std::exchange(HTTP_Buffer, QByteArray());
        m_receivedHandedOver = consumed;
    }
    if (environment().engine) {
        // The body's own room is held already when it came through the budget.
        const qint64 bytes = response.size() - bodyAt;
        const bool relink = task->snapshot.relink.relink;
        task->workBytes = BodyBudget::workRoom(bytes, task->snapshot.toUtf8, relink && PageWork::relinksBeside(bytes));
        // A body that did not come through the budget takes its room with the work of a large page.
        if (!task->bodyHold && bytes >= BodyBudget::kFreeWorkBytes && (relink || task->snapshot.toUtf8))
            task->workBytes += BodyBudget::bodyRoom(bytes);
        task->budget = Engine().bodyBudget();
        task->crawl = BudgetCrawl();
    }
    // The work starts once this thread has let go of the response's other holders (the calls that
    // delivered it), so that it finds the response its own and cleans it in place.
    HTTP_NewData = QByteArray();
    QMetaObject::invokeMethod(
        this, [this, ticket, task = std::move(task)]() mutable { SubmitPageWork(ticket, std::move(task)); },
        Qt::QueuedConnection);
    Trace(QStringLiteral("LaunchPageWork"), QStringLiteral("OUT"));
}

void HTTP_Socket::SubmitPageWork(quint64 ticket, std::shared_ptr<PageTask> task) {
    if (ticket != m_row.ticket) {
        PageWorkExecutor().submit([task = std::move(task)] {}); // its bytes go on the pool
        return;
    }
    if (m_row.stage == RowStage::Working && (isStale(m_row.page.since) || isCancelled)) {
        // Closed, shut or cancelled before its work began: settled as the work's result would be, its
        // bytes let go on the pool; the page waits for no room.
        PageWorkExecutor().submit([task = std::move(task)] {});
        PageWorkDone(ticket, std::make_shared<const PageWork::Result>());
        return;
    }
    if (task->workBytes > 0 && !task->workHold) {
        // The page waits its turn in the budget's queue with its row, nothing held up meanwhile; the
        // budget's answer comes back as a message.
        DropWaitingPage();
        m_row.waiting = task;
        std::weak_ptr<PageMailbox> box = m_mailbox.box;
        m_row.room = Engine().bodyBudget()->ask(
            BodyBudget::Step::Work, task->workBytes, BudgetCrawl(), [box, ticket](BodyBudget::HoldPtr hold) {
                const std::shared_ptr<PageMailbox> mailbox = box.lock();
                if (!mailbox) return;
                std::lock_guard<std::mutex> lock(mailbox->lock);
                if (HTTP_Socket* owner = mailbox->owner)
                    QMetaObject::invokeMethod(
                        owner, [owner, ticket, hold = std::move(hold)] { owner->PageRoomGiven(ticket, hold); },
                        Qt::QueuedConnection);
            });
        return;
    }
    std::shared_ptr<PageMailbox> box = m_mailbox.box;
    PageExecutor* executor = &PageWorkExecutor();
    const bool accepted = executor->submit([box, ticket, executor, task] {
        const auto beside = [executor](std::function<void()> task) {
            return executor->tryBeside(std::move(task));
        };
        // Each message is posted under the lock that the worker's going takes, in the order made here:
        // the worker's thread receives them in that order.
        const auto post = [&box](std::function<void(HTTP_Socket*)> apply) {
            std::lock_guard<std::mutex> hold(box->lock);
            if (HTTP_Socket* owner = box->owner)
                QMetaObject::invokeMethod(
                    owner, [owner, apply = std::move(apply)] { apply(owner); }, Qt::QueuedConnection);
        };
        const auto found = [&post, ticket](PageWork::Result&& early) {
            auto links = std::make_shared<const PageWork::Result>(std::move(early));
            post([ticket, links](HTTP_Socket* owner) { owner->PageLinksFound(ticket, links); });
        };
        task->received = QByteArray();
        // The room of the clean-up was given before the work began; the re-linking's copies are asked
        // for only where they are made and the work's room does not cover them.
        const qint64 bytes = task->response.size() - task->bodyAt;
        const bool toUtf8 = task->snapshot.toUtf8;
        const bool budgeted = bool(task->budget);
        const bool relinkBeside = PageWork::relinksBeside(bytes);
        const PageWork::RelinkGate gate = [bytes, toUtf8, budgeted, relinkBeside](bool besideNow) {
            return !budgeted || BodyBudget::relinkCovered(bytes, toUtf8, relinkBeside, besideNow);
        };
        auto result = std::make_shared<PageWork::Result>(PageWork::runCaught(
            std::exchange(task->response, QByteArray()), task->bodyAt, task->snapshot, beside, found, gate));
        // The page keeps its room in the budget for bodies until it is saved.
        const auto finish = [box, ticket, task, result](BodyBudget::HoldPtr relinkHold) {
            PageWork::relinkLaterCaught(*result, task->snapshot);
            result->room = std::make_shared<const PageRoom>(PageRoom{
                std::exchange(task->bodyHold, nullptr), std::exchange(task->workHold, nullptr), relinkHold});
            std::shared_ptr<const PageWork::Result> done = result;
            std::lock_guard<std::mutex> hold(box->lock);
            if (HTTP_Socket* owner = box->owner)
                QMetaObject::invokeMethod(
                    owner, [owner, ticket, done] { owner->PageWorkDone(ticket, done); }, Qt::QueuedConnection);
        };
        if (!result->relinkLater) {
            finish(nullptr);
            return;
        }
        // An address changes: the page waits for its copies' room in the budget's queue, keeping what
        // it holds, and no thread waits with it.
        auto wait = std::make_shared<RelinkWait>();
        std::shared_ptr<BodyBudget::Ticket> place = task->budget->ask(
            BodyBudget::Step::Relink, BodyBudget::relinkRoom(bytes, false), task->crawl,
            [wait, box](BodyBudget::HoldPtr hold) {
                // What the wait kept goes outside the lock: its holds may serve others, who take it.
                std::shared_ptr<BodyBudget::Ticket> served;
                std::shared_ptr<PageTask> page;
                std::function<void(BodyBudget::HoldPtr)> finish;
                std::lock_guard<std::mutex> lock(box->lock);
                if (wait->asking) {
                    wait->given = true;
                    wait->hold = std::move(hold);
                    return;
                }
                // Given later, on whatever thread gave the room back: the worker sends the re-linking to
                // its pool (refused there, the crawl's threads are shutting down and the page goes). A
                // wait the worker withdrew meanwhile has nothing left to send, and its room goes back.
                if (box->relink == wait) box->relink.reset();
                served = std::move(wait->place);
                page = std::move(wait->task);
                finish = std::move(wait->finish);
                if (HTTP_Socket* owner = box->owner; owner && finish)
                    QMetaObject::invokeMethod(
                        owner,
                        [owner, finish, hold = std::move(hold)] {
                            owner->PageWorkExecutor().submit([finish, hold] { finish(hold); });
                        },
                        Qt::QueuedConnection);
            });
        bool withdrawn = false;
        bool given = false;
        BodyBudget::HoldPtr hold;
        {
            std::lock_guard<std::mutex> lock(box->lock);
            wait->asking = false;
            given = wait->given;
            hold = std::move(wait->hold);
            // The worker was closed, shut or let go, or its crawl cancelled, before the page could wait:
            // its place and its room go here, on the pool, and its row is settled as an empty result
            // settles it.
            withdrawn = !box->owner || ticket <= box->withdrawn;
            if (withdrawn) {
                if (HTTP_Socket* owner = box->owner)
                    QMetaObject::invokeMethod(
                        owner,
                        [owner, ticket] {
                            owner->PageWorkDone(ticket, std::make_shared<const PageWork::Result>());
                        },
                        Qt::QueuedConnection);
            } else if (!given) {
                wait->place = std::move(place);
                wait->task = task;
                wait->finish = finish;
                box->relink = wait;
            }
        }
        if (!withdrawn && given) finish(std::move(hold));
    });
    // Refused: the crawl's threads are shutting down, and the page goes with them.
    if (!accepted) m_row.stage = RowStage::Idle;
}

void HTTP_Socket::PageRoomGiven(quint64 ticket, std::shared_ptr<const void> room) {
    if (ticket != m_row.ticket || !m_row.waiting) return; // the room goes with the message
    std::shared_ptr<PageTask> task = std::exchange(m_row.waiting, nullptr);
    m_row.room.reset();
    task->workHold = std::move(room);
    SubmitPageWork(ticket, std::move(task));
}

void HTTP_Socket::SettleWaitingPage() {
    if (WithdrawWaitingPage()) PageWorkDone(m_row.ticket, std::make_shared<const PageWork::Result>());
}

void HTTP_Socket::Cancel() {
    isCancelled = true;
    // Settled by a message, as its work's result would be: the walk goes on (and the worker closes) once
    // the caller is done with every worker of the crawl.
    if (WithdrawWaitingPage())
        QMetaObject::invokeMethod(
            this,
            [this, ticket = m_row.ticket] {
                PageWorkDone(ticket, std::make_shared<const PageWork::Result>());
            },
            Qt::QueuedConnection);
}

bool HTTP_Socket::WithdrawWaitingPage() {
    const bool waited = bool(m_row.waiting);
    DropWaitingPage();
    const bool relinkWaited = WithdrawRelinkWait();
    return waited || relinkWaited;
}

bool HTTP_Socket::WithdrawRelinkWait() {
    const std::shared_ptr<PageMailbox> box = m_mailbox.box;
    if (!box) return false;
    std::shared_ptr<BodyBudget::Ticket> place;
    std::shared_ptr<PageTask> task;
    std::function<void(BodyBudget::HoldPtr)> finish;
    {
        std::lock_guard<std::mutex> lock(box->lock);
        box->withdrawn = m_row.ticket;
        const std::shared_ptr<RelinkWait> wait = std::exchange(box->relink, nullptr);
        if (!wait) return false;
        place = std::move(wait->place);
        task = std::move(wait->task);
        finish = std::move(wait->finish);
    }
    place.reset(); // its place in the queue goes first: the page is not given its room meanwhile
    // The body's and the work's room go back now, for those who wait; the page's bytes go on the pool (a
    // refused task frees them here).
    task->bodyHold.reset();
    task->workHold.reset();
    PageWorkExecutor().submit([task = std::move(task), finish = std::move(finish)] {});
    return true;
}

void HTTP_Socket::DropWaitingPage() {
    m_row.room.reset(); // its place in the queue goes first: the task is not handed its room meanwhile
    if (std::shared_ptr<PageTask> task = std::exchange(m_row.waiting, nullptr)) {
        task->bodyHold.reset(); // the body's room goes back now, for those who wait
        PageWorkExecutor().submit([task = std::move(task)] {});
    }
}

namespace {
constexpr qsizetype kLinksFreedAside = 2000;
} // namespace

struct HTTP_Socket::Admission {
    quint64 ticket = 0;
    std::shared_ptr<const PageWork::Result> found;
    LinkCursor cursor;
    QString failure; // the kind of the last failure met while the links were admitted
    // The worker as the last turn (or the page's return) left it: the window may run before the next.
    quint64 since = 0;
};

void HTTP_Socket::PageLinksFound(quint64 ticket, const std::shared_ptr<const PageWork::Result>& found) {
    if (ticket != m_row.ticket || m_row.stage != RowStage::Working) return;
    // Closed, shut or cancelled since: the page's own message, which follows, settles the row as it
    // always has.
    if (isStale(m_row.page.since) || isCancelled) return;
    CurrentPageTitle = found->title;
    CurrentDepthLevel = m_row.page.depth;
    StartAdmission(ticket, found, RowStage::AdmittingAhead);
}

void HTTP_Socket::StartAdmission(quint64 ticket, std::shared_ptr<const PageWork::Result> found,
                                 RowStage stage) {
    // A page of many links is admitted in turns; the worker keeps its row (and the crawl goes on) until
    // the last of them is in the queue.
    auto job = std::make_shared<Admission>();
    job->ticket = ticket;
    job->found = std::move(found);
    job->since = Generation();
    m_row.stage = stage;
    // The first turn may run at once, inside this call.
    Handler().Send_RunInTurns([self = QPointer<HTTP_Socket>(this), job](const QDeadlineTimer& deadline) {
        return !self || self->AdmissionTurn(*job, deadline);
    });
}

bool HTTP_Socket::AdmissionTurn(Admission& job, const QDeadlineTimer& deadline) {
    // A job of an earlier page (the worker was closed and went on since) leaves the page in hand alone.
    const bool current = job.ticket == m_row.ticket;
    const auto drop = [&] {
        if (!current) return;
        m_row.stage = RowStage::Idle;
        m_row.page.held.reset();
    };
    // The window may have run since the last turn (a job's first turn too may wait for other jobs): a
    // worker shut or closed meanwhile has nothing more to do, and a cancelled crawl drops the links not
    // admitted yet.
    if (isStale(job.since)) {
        drop();
        if (current) PageSettledAfterRun();
        return true;
    }
    if (isCancelled) {
        drop();
        guarded(QStringLiteral("[HTTP_Socket] HTTP_ReadParseFull (method)"), [&] {
            HTTP_Buffer.clear();
            GotoNextURLinList();
            Trace(QStringLiteral("PageWorkDone"), QStringLiteral("OUT"));
        });
        if (current) PageSettledAfterRun();
        return true;
    }
    const quint64 failuresBefore = guardedFailures().count;
    const bool over = Link_ApplySome(job.found->links, job.cursor, deadline);
    if (guardedFailures().count != failuresBefore) job.failure = guardedFailures().lastKind;
    if (!over) {
        job.since = Generation();
        return false;
    }
    const RowStage stage = current ? m_row.stage : RowStage::Idle;
    if (stage == RowStage::AdmittingAhead) {
        const quint64 failuresBeforeMail = guardedFailures().count;
        if (settings().Prefs_LogEmails == 1) Mail_Offer(job.found->emails);
        if (m_row.page.failure.isEmpty())
            m_row.page.failure =
                guardedFailures().count != failuresBeforeMail ? guardedFailures().lastKind : job.failure;
        // The user's cancel request may have closed the worker among its links: the page in hand is
        // still saved when it comes, as when links and page came together.
        m_row.page.since = Generation();
        m_row.stage = RowStage::AwaitingPage;
        // The page came while its links were admitted: it is taken up now.
        if (std::shared_ptr<const PageWork::Result> page = std::move(m_row.page.held))
            PageWorkDone(job.ticket, page);
    } else if (stage == RowStage::AdmittingWithPage) {
        m_row.stage = RowStage::Idle;
        FinishPage(*job.found, job.failure, true);
    }
    // A page of many links leaves as many texts to free: the pool frees them, not the window's thread (a
    // refused task frees them here).
    if (job.found->links.links.size() > kLinksFreedAside)
        PageWorkExecutor().submit([doomed = std::move(job.found)] {});
    return true;
}

void HTTP_Socket::PageWorkDone(quint64 ticket, const std::shared_ptr<const PageWork::Result>& result) {
    if (ticket != m_row.ticket) return;
    switch (m_row.stage) {
    case RowStage::Idle:
    case RowStage::AdmittingWithPage:
    case RowStage::Saving:
        return;
    case RowStage::AdmittingAhead:
        // Its links, sent ahead, are still being admitted: the page waits for the last of them.
        m_row.page.held = result;
        return;
    case RowStage::Working:
    case RowStage::AwaitingPage:
        break;
    }
    const bool linksApplied = m_row.stage == RowStage::AwaitingPage;
    m_row.stage = RowStage::Idle;
    // Closed (the user's cancel request, an error) or shut by the window since: nothing more to do.
    if (isStale(m_row.page.since)) {
        PageSettledAfterRun();
        return;
    }
    enum class Next { Nothing, Admit, Finish } next = Next::Nothing;
    const QString tag = QStringLiteral("[HTTP_Socket] HTTP_ReadParseFull (method)");
    const bool handled = guarded(tag, [&] {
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
            environment().LogException(tag, result->failure);
            DropReceived(m_row.page.consumed);
            FailCurrentRow(result->failure);
            Handler().Send_UpdateListRow(QueueIndex, QueueColumn::State, Multilingua::kDone());
            GotoNextURLinList();
            Trace(QStringLiteral("PageWorkDone"), QStringLiteral("OUT"));
            return;
        }
        if (linksApplied) {
            next = Next::Finish;
            return;
        }
        // Links and addresses come with the page.
        CurrentPageTitle = result->title;
        CurrentDepthLevel = m_row.page.depth;
        next = Next::Admit;
    });
    if (next == Next::Admit)
        StartAdmission(ticket, result, RowStage::AdmittingWithPage);
    else if (next == Next::Finish)
        FinishPage(*result, QString(), false);
    else {
        if (!handled) AbandonCurrentRow();
        if (UserPressedCancelChord()) HTTP_Close();
        PageSettledAfterRun();
    }
}

void HTTP_Socket::FinishPage(const PageWork::Result& result, const QString& admissionFailure,
                             bool offerAddresses) {
    const PendingPage page = m_row.page;
    const bool finished = guarded(QStringLiteral("[HTTP_Socket] HTTP_ReadParseFull (method)"), [&] {
        const quint64 failuresBefore = guardedFailures().count;
        if (offerAddresses && settings().Prefs_LogEmails == 1) Mail_Offer(result.emails);
        // The last failure met since the page came back names the row's failure.
        QString failure = page.failure;
        if (failure.isEmpty())
            failure =
                guardedFailures().count != failuresBefore ? guardedFailures().lastKind : admissionFailure;
        // The page's room in the budget for bodies is given back once its file is written.
        const auto finish = [this, failure, consumed = page.consumed, run = page.run,
                             room = result.room](bool saved, const QString& saveFailure) {
            // A save that failed has reported the row itself; any other failure on the way fails it here.
            const QString kind = failure.isEmpty() ? saveFailure : failure;
            if (saved && !kind.isEmpty())
                FailCurrentRow(kind);
            else if (saved)
                AddResultToQueue();
            DropReceived(consumed);
            m_pageUnsure.clear();
            m_pageAccount.reset();
            // A worker the user's cancel request closed while its links were queued stays closed.
            if (!isStale(run))
                GotoNextURLinList();
            else
                PageSettledAfterRun();
        };
        if (settings().Prefs_SaveFile) {
            m_pageUnsure = std::exchange(result.unsure, {});
            // A link to what this page does not ask for came back written as its address on the web. It
            // leads to its file again where a page before this one asked for it, or where its file is on
            // the disk already (see the save): the page is then right as first written, and rewritten at
            // the crawl's end only if a later page brings the file.
            Relink::UnsureList& told = m_pageUnsure;
            for (qsizetype i = 0; i < told.size(); ++i)
                if (told.web(i) && !told.asked(i) &&
                    (!InterfaceHandler || Handler().Send_isURLAdmitted(told.addressKey(i).toByteArray())))
                    told.setWeb(i, false);
            // The save asks what the crawl knows of each file then, and writes those it knows in their final
            // form.
            m_pageAccount = InterfaceHandler && !told.isEmpty() ? Handler().Send_SavedLinks() : nullptr;
            SaveThen(page.fileUrl, result.page, page.type, page.lastModified, finish);
        }
        else
            finish(true, QString());
        Trace(QStringLiteral("PageWorkDone"), QStringLiteral("OUT"));
    });
    if (!finished) {
        AbandonCurrentRow();
        PageSettledAfterRun();
    }
    // A worker whose run has ended has nothing to close: its page's file stays on its way.
    if (isConnected && UserPressedCancelChord()) HTTP_Close();
}
