#pragma once
// The dispatch timer of a crawl: once the queue holds more rows than twice the highest worker number, it
// starts every idle worker but worker 0, and switches itself off when all of them are busy.

#include "crawler/worker/PlatformTimer.h"

#include <QString>

class HTTP_Socket;

// What the dispatch timer reads of its crawl document. The crawl document implements it.
class HTTP_TimerTarget {
public:
    virtual ~HTTP_TimerTarget() = default;
    // Number of rows of the queue.
    virtual qint64 Timer_QueueRowCount() = 0;
    // The highest worker number of the pool (connections - 1).
    virtual qint64 Timer_HighestWorkerNumber() = 0;
    virtual bool Timer_isPaused() = 0;
    virtual void Timer_ClearPaused() = 0;
    // The worker of slot i, or nullptr for an empty slot or an index outside the pool.
    virtual HTTP_Socket* Timer_Worker(qint64 i) = 0;
    // The crawl's error log, where the timer's caught failures go.
    virtual void Timer_LogException(const QString& tag, const QString& kind) = 0;
};

class HTTP_Timer : public PlatformTimer {
    Q_OBJECT
public:
    HTTP_Timer(HTTP_TimerTarget* window, qint64 period, qint64 mode, QObject* parent = nullptr);

    HTTP_TimerTarget* TargetDlg = nullptr;

    void Event_Action() override;
};
