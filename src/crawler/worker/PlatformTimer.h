#pragma once
// A timer as the crawl uses it: a mode (0 off, 1 single, 2 repeating), a period in milliseconds, a reset
// that restarts the count, and an action run on the event loop. _CallAction runs the action at once,
// exactly as the event loop would, so tests never wait for real time.

#include <QObject>
#include <QTimer>

class PlatformTimer : public QObject {
    Q_OBJECT
public:
    explicit PlatformTimer(QObject* parent = nullptr);
    ~PlatformTimer() override;

    qint64 Mode() const { return m_mode; }
    // Switching to 1 or 2 starts the count; 0 stops it.
    void setMode(qint64 mode);
    qint64 Period() const { return m_period; }
    // A running count starts again with the new period.
    void setPeriod(qint64 milliseconds);
    // Restarts the count when the timer is on; an off timer stays off.
    virtual void Reset();
    // One expiry now: a single timer goes off first, then the action runs.
    void _CallAction();

    virtual void Event_Action() = 0;

private:
    void start();

    QTimer m_timer;
    qint64 m_mode = 0;
    qint64 m_period = 0;
};
