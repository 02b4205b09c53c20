#include "crawler/controller/WorkInTurns.h"

WorkInTurns::WorkInTurns(QObject* parent) : QObject(parent) {
    // A timer, not a queued call: queued calls posted while posted events are delivered run in the same
    // pass, and the window's input and timers would wait for every turn.
    m_turn.setSingleShot(true);
    m_turn.setInterval(0);
    connect(&m_turn, &QTimer::timeout, this, [this] {
        m_scheduled = false;
        runTurns();
    });
}

void WorkInTurns::add(Step step) {
    m_jobs.push_back(std::move(step));
    // A job's turn may add another job (a worker that finishes its links goes on to its next page): it
    // waits for its place.
    if (m_running || m_scheduled || m_jobs.size() > 1) return;
    runTurns();
}

void WorkInTurns::runTurns() {
    const QDeadlineTimer deadline(m_turnMs, Qt::PreciseTimer);
    while (!m_jobs.empty()) {
        Step step = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_running = true;
        const bool finished = step(deadline);
        m_running = false;
        if (!finished) {
            m_jobs.push_front(std::move(step));
            break;
        }
        if (deadline.hasExpired()) break;
    }
    if (!m_jobs.empty()) scheduleTurn();
}

void WorkInTurns::scheduleTurn() {
    if (m_scheduled) return;
    m_scheduled = true;
    m_turn.start();
}
