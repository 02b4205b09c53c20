#include "crawler/worker/HTTP_TimeOut.h"

#include "common/Failures.h"
#include "common/Texts.h"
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
    if (Target) setPeriod(Target->settings().Prefs_TimeOut * 1000);
    setMode(1);
}

void HTTP_TimeOut::stop() {
    setMode(0);
}

void HTTP_TimeOut::Event_Action() {
    const FailureLog log = [this](const QString& tag, const QString& kind) {
        if (Target) Target->environment().LogException(tag, kind);
    };
    guarded(log, QStringLiteral("[HTTP_Timeout] Action (event)"), [&] {
        if (!Target) return;
        HTTP_Socket& worker = *Target;
        // A late expiry for a worker that has closed or whose request has already been answered.
        if (!worker.isLocked || !worker.isRequestOutstanding()) return;
        HTTP_InterfaceHandler& handler = worker.Handler();
        const qint64 row = worker.QueueIndex;

        if (worker.settings().Prefs_LogTransactions == 1)
            worker.HTTP_Log(QStringLiteral("+++ Socket #%1 has timed out.").arg(worker.id));
        const qint64 previous =
            TransportText::leadingNumber(handler.Send_GetListData(row, QueueColumn::Retries));
        handler.Send_SetListRowPicture(row, QStringLiteral("IconAlert"));
        const qint64 count = previous + 1;
        handler.Send_UpdateListRow(row, QueueColumn::Retries, QString::number(count));
        if (handler.Send_GetListData(row, QueueColumn::ErrorMarker) != GenericStrings::kError() &&
            handler.Send_GetListData(row, QueueColumn::State) != Multilingua::kDone()) {
            handler.Send_UpdateListRow(row, QueueColumn::Detail, QStringLiteral("Timeout"));
            handler.Send_UpdateListRow(row, QueueColumn::Status, QStringLiteral("[Timeout]"));
        }
        if (count <= kMaxTimeOutRetries) {
            worker.HTTP_Buffer.clear();
            handler.Send_UpdateListRow(row, QueueColumn::Status, QStringLiteral("Retry #%1").arg(count));
            handler.Send_UpdateListRow(row, QueueColumn::State, QString());
            // The worker is still on its run: Connect sends the row again, aborting the silent request.
            worker.Connect();
        } else {
            worker.Disconnect();
            handler.Send_UpdateProgress(QStringLiteral("Timeout"));
            handler.Send_IncrementErrorCount();
            handler.Send_UpdateListRow(row, QueueColumn::State, Multilingua::kDone());
            worker.HTTP_Buffer.clear();
            worker.GotoNextURLinList();
        }
    });
}
