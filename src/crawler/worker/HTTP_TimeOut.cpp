#include "crawler/worker/HTTP_TimeOut.h"

#include "common/Failures.h"
#include "common/Texts.h"
#include "crawler/worker/BodyBudget.h"
#include "crawler/worker/HTTP_InterfaceHandler.h"
#include "crawler/worker/HTTP_Socket.h"
#include "crawler/worker/TransportText.h"

namespace {
constexpr qint64 kMaxTimeOutRetries = 3;

} // namespace

HTTP_TimeOut::HTTP_TimeOut(HTTP_Socket* worker) : PlatformTimer(nullptr), Target(worker) {
    // Off until a request is sent: a worker that holds no request has nothing to time out.
    setPeriod(worker ? worker->settings().Prefs_TimeOut * 1000 : 10000);
}

void HTTP_TimeOut::Arm() {
    // The quiet periods a wait for room has seen belong to the row: a row asked again after its page gave
    // its place up, or after another try's end, does not wait through them all again.
    const qint64 row = Target ? Target->QueueIndex : -1;
    if (row != m_quietRow) {
        m_quietRow = row;
        m_quietPeriods = 0;
    }
    ReadOn();
}

void HTTP_TimeOut::ReadOn() {
    m_budget.reset();
    if (Target) setPeriod(Target->settings().Prefs_TimeOut * 1000);
    setMode(1);
}

void HTTP_TimeOut::stop() {
    m_budget.reset();
    setMode(0);
}

void HTTP_TimeOut::Rest(std::shared_ptr<const BodyBudget> budget) {
    if (!budget) return;
    m_budget = std::move(budget);
    m_progressSeen = m_budget->progress();
    if (Target) setPeriod(Target->settings().Prefs_TimeOut * 1000);
    setMode(1);
}

bool HTTP_TimeOut::roomMoved() {
    const qint64 progress = m_budget->progress();
    const bool moved = progress - m_progressSeen >= HTTP_Socket::kProgressRestartBytes;
    m_progressSeen = progress;
    // Another page's work ends on its own, and gives its room back: waiting behind it is no stall.
    return moved || m_budget->working() > 0 || m_budget->relinking() > 0;
}

void HTTP_TimeOut::Event_Action() {
    const FailureLog log = [this](const QString& tag, const QString& kind) {
        if (Target) Target->environment().LogException(tag, kind);
    };
    guarded(log, QStringLiteral("[HTTP_Timeout] Action (event)"), [&] {
        if (!Target) return;
        HTTP_Socket& worker = *Target;
        // A late expiry for a worker that has closed or whose request has already been answered.
        if (!worker.isLocked || !worker.isRequestOutstanding()) {
            m_budget.reset();
            return;
        }
        // Paused for room: the wait goes on while the room moves, and through a few quiet periods of the
        // row's (a row that has had them all gives its place up at the next).
        const bool noRoom = isResting();
        if (noRoom) {
            if (roomMoved() || ++m_quietPeriods < kQuietPeriodsForRoom) {
                setMode(1);
                return;
            }
            m_budget.reset();
        }
        HTTP_InterfaceHandler& handler = worker.Handler();
        const qint64 row = worker.QueueIndex;
        const QString why = noRoom ? QStringLiteral("No room in memory") : QStringLiteral("Timeout");

        if (worker.settings().Prefs_LogTransactions == 1)
            worker.HTTP_Log(noRoom
                                ? QStringLiteral("+++ Socket #%1 gave its place up: the room in memory for "
                                                 "its page stood still through %2 time-outs of %3 s over "
                                                 "its row's tries.")
                                      .arg(worker.id)
                                      .arg(m_quietPeriods)
                                      .arg(worker.settings().Prefs_TimeOut)
                                : QStringLiteral("+++ Socket #%1 has timed out.").arg(worker.id));
        const qint64 previous =
            TransportText::leadingNumber(handler.Send_GetListData(row, QueueColumn::Retries));
        handler.Send_SetListRowPicture(row, QStringLiteral("IconAlert"));
        const qint64 count = previous + 1;
        handler.Send_UpdateListRow(row, QueueColumn::Retries, QString::number(count));
        if (handler.Send_GetListData(row, QueueColumn::ErrorMarker) != GenericStrings::kError() &&
            handler.Send_GetListData(row, QueueColumn::State) != Multilingua::kDone()) {
            handler.Send_UpdateListRow(row, QueueColumn::Detail, why);
            handler.Send_UpdateListRow(row, QueueColumn::Status, u'[' + why + u']');
        }
        if (count <= kMaxTimeOutRetries) {
            worker.HTTP_Buffer.clear();
            handler.Send_UpdateListRow(row, QueueColumn::Status, QStringLiteral("Retry #%1").arg(count));
            handler.Send_UpdateListRow(row, QueueColumn::State, QString());
            // The worker is still on its run: Connect sends the row again, aborting the silent request.
            worker.Connect();
        } else {
            worker.Disconnect();
            handler.Send_UpdateProgress(why);
            handler.Send_IncrementErrorCount();
            handler.Send_UpdateListRow(row, QueueColumn::State, Multilingua::kDone());
            worker.HTTP_Buffer.clear();
            worker.GotoNextURLinList();
        }
    });
}
