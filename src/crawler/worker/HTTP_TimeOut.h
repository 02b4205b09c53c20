#pragma once
// The per-worker time-out: fires when a request shows no sign of life for the worker's time-out setting,
// then retries the row up to three times and gives it up on the fourth.
//
// A transfer paused for room in memory is not a silent server: while it waits the count watches the
// engine's budget instead (Rest). A period in which the room moved (bodies arriving into free room, pages
// and their work let go, or a page's work under way) is a wait behind others' work, however long; a wait
// that has seen a few quiet periods (the room standing still, or only going round among paused bodies that
// do not end) gives the page's place up, and the row is asked again, or given up, as on a time-out. The
// quiet periods are the row's, over all its tries: asked again, it gives its place up at the first quiet
// period, as the room it waited for has stood still through them all already; while the room moves it
// waits on as long as any.

#include "crawler/worker/PlatformTimer.h"

#include <QPointer>

#include <memory>

class BodyBudget;
class HTTP_Socket;

class HTTP_TimeOut : public PlatformTimer {
    Q_OBJECT
public:
    explicit HTTP_TimeOut(HTTP_Socket* worker);

    QPointer<HTTP_Socket> Target;

    // Quiet periods, in a row or not, a row's transfers paused for room wait through, over all the row's
    // tries, before one gives its place up.
    static constexpr int kQuietPeriodsForRoom = 3;

    // Starts watching the request that the worker has just sent, with the worker's current setting. A
    // request for another row than the last one's starts its row's quiet periods from none.
    void Arm();
    void stop();
    // The request's transfer paused for room in budget: the count watches the room from now on. Its quiet
    // periods add up over every wait of the row.
    void Rest(std::shared_ptr<const BodyBudget> budget);
    // The transfer reads on: the server has its whole time again.
    void ReadOn();
    bool isResting() const { return m_budget != nullptr; }
    void Event_Action() override;

private:
    // While resting: whether the room moved in the period just over (and what it is at now).
    bool roomMoved();

    std::shared_ptr<const BodyBudget> m_budget;
    qint64 m_progressSeen = 0;
    // The row whose quiet periods are counted (-1: none yet), and how many it has seen.
    qint64 m_quietRow = -1;
    int m_quietPeriods = 0;
};
