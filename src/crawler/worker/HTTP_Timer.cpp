#include "crawler/worker/HTTP_Timer.h"

#include "common/Failures.h"
#include "crawler/worker/HTTP_Socket.h"

HTTP_Timer::HTTP_Timer(HTTP_TimerTarget* window, qint64 period, qint64 mode, QObject* parent)
    : PlatformTimer(parent) {
    setMode(mode);
    setPeriod(period);
    TargetDlg = window;
}

void HTTP_Timer::Event_Action() {
    const FailureLog log = [this](const QString& tag, const QString& kind) {
        if (TargetDlg) TargetDlg->Timer_LogException(tag, kind);
    };
    guarded(log, QStringLiteral("[HTTP_Timer] Action (event)"), [&] {
        HTTP_TimerTarget& window = *checkedPtr(TargetDlg);
        const qint64 highest = window.Timer_HighestWorkerNumber();
        if (window.Timer_QueueRowCount() <= 2 * highest) return;

        qint64 bound = 0;
        if (window.Timer_isPaused()) {
            // A resumed or list-seeded crawl: bring in one more worker per tick.
            window.Timer_ClearPaused();
            bound = qMin<qint64>(1, highest);
        } else {
            bound = qMin(window.Timer_QueueRowCount(), highest);
        }
        for (qint64 i = 1; i <= bound; ++i) {
            HTTP_Socket* worker = window.Timer_Worker(i);
            // A worker still saving the page of its ended run begins no new one meanwhile.
            if (worker && !worker->isLocked && !worker->isFinishingPage()) {
                // Busy before Connect: a tick running inside this start passes the worker over.
                worker->isLocked = true;
                worker->Connect();
            }
        }

        bool allBusy = true;
        for (qint64 j = 1; j <= window.Timer_HighestWorkerNumber(); ++j) {
            HTTP_Socket* worker = window.Timer_Worker(j);
            if (worker && !worker->isLocked) {
                allBusy = false;
                break;
            }
        }
        if (allBusy) setMode(0);
    });
}
