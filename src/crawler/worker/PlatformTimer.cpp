/*
 * Runs an action from a Qt timer: setMode, setPeriod and Reset all begin the count through
 * start(), which rereads mode and period.
 */
#include "crawler/worker/PlatformTimer.h"

#include <limits>

PlatformTimer::PlatformTimer(QObject* parent) : QObject(parent) {
    connect(&m_timer, &QTimer::timeout, this, &PlatformTimer::_CallAction);
}

PlatformTimer::~PlatformTimer() = default;

void PlatformTimer::setMode(qint64 mode) {
    m_mode = mode;
    if (mode == 1 || mode == 2)
        start();
    else
        m_timer.stop();
}

void PlatformTimer::setPeriod(qint64 milliseconds) {
    m_period = qMax<qint64>(0, milliseconds);
    if (m_timer.isActive()) start();
}

void PlatformTimer::Reset() {
    if (m_mode == 1 || m_mode == 2) start();
}

void PlatformTimer::_CallAction() {
    if (m_mode == 1) {
        // Cleared before the action, so an action that sets a mode again keeps it.
        m_mode = 0;
        m_timer.stop();
    }
    Event_Action();
}

void PlatformTimer::start() {
    m_timer.setSingleShot(m_mode == 1);
    // QTimer takes an int, so longer periods are capped.
    m_timer.start(int(qMin<qint64>(m_period, std::numeric_limits<int>::max())));
}
