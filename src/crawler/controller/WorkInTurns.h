#pragma once
// Long work on the window's thread (a page's links admitted into the queue) cut into turns of a few
// milliseconds, so the window paints and answers between them. Jobs run one at a time in the order they
// were added: the links of one page stay together in the queue, as if each page were admitted at once.
// A job added while none waits begins its first turn at once, inside the caller.

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>

class WorkInTurns : public QObject {
    Q_OBJECT
public:
    // One turn of a job: work until the deadline, answer true when the job is finished.
    using Step = std::function<bool(const QDeadlineTimer& deadline)>;

    // Long enough for thousands of links, short enough to leave most of a frame to the window.
    static constexpr int TurnMs = 8;

    explicit WorkInTurns(QObject* parent = nullptr);

    void add(Step step);
    // How long a turn lasts (TurnMs unless changed); 0: one step of each job per turn.
    void setTurnLength(int ms) { m_turnMs = ms; }
    // Jobs not finished yet (the one in its turn included).
    int waiting() const { return int(m_jobs.size()) + (m_running ? 1 : 0); }

private:
    void runTurns();
    void scheduleTurn();

    std::deque<Step> m_jobs;
    int m_turnMs = TurnMs;
    bool m_running = false;
    bool m_scheduled = false;
    QTimer m_turn;
};
