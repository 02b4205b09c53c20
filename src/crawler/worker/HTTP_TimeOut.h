#pragma once
// The per-worker time-out: fires when a request shows no sign of life for the worker's time-out setting,
// then retries the row up to three times and gives it up on the fourth.

#include "crawler/worker/PlatformTimer.h"

#include <QPointer>

class HTTP_Socket;

class HTTP_TimeOut : public PlatformTimer {
    Q_OBJECT
public:
    explicit HTTP_TimeOut(HTTP_Socket* worker);

    QPointer<HTTP_Socket> Target;

    // Starts watching the request that the worker has just sent, with the worker's current setting.
    void Arm();
    void stop();
    void Event_Action() override;
};
