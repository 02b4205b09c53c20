// Long work in turns: jobs one after another in the order given, each turn ending at its deadline with the
// event loop running before the next.
#include "crawler/controller/WorkInTurns.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {
// A job of `steps` steps that logs each one as name + step number.
WorkInTurns::Step job(QString name, int steps, QStringList& log) {
    auto done = std::make_shared<int>(0);
    return [name, steps, &log, done](const QDeadlineTimer& deadline) {
        do
            log << name + QString::number((*done)++);
        while (*done < steps && !deadline.hasExpired());
        return *done == steps;
    };
}
} // namespace

TEST(WorkInTurns, JobsRunInTheirOrderWithTheEventLoopBetweenTurns) {
    WorkInTurns turns;
    turns.setTurnLength(0);
    QStringList log;
    turns.add(job(QStringLiteral("a"), 3, log));
    EXPECT_EQ(log, QStringList{"a0"}) << "the first turn runs at once, inside the caller";
    // Added while the first waits: it waits for its place, even with turns to spare.
    turns.add(job(QStringLiteral("b"), 2, log));
    EXPECT_EQ(turns.waiting(), 2);
    // Something the window has to do meanwhile runs between turns, not after all of them.
    QTimer event;
    event.setSingleShot(true);
    QObject::connect(&event, &QTimer::timeout, [&log] { log << QStringLiteral("event"); });
    event.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return turns.waiting() == 0; }, 2000));
    const qsizetype at = log.indexOf(QStringLiteral("event"));
    EXPECT_TRUE(at >= 1 && at <= 2) << "the event waits for a turn at most, not for every turn: "
                                    << log.join(u' ').toStdString();
    log.removeAll(QStringLiteral("event"));
    EXPECT_EQ(log, (QStringList{"a0", "a1", "a2", "b0", "b1"}));

    // With time to spare, a short job finishes inside the caller.
    log.clear();
    turns.setTurnLength(WorkInTurns::TurnMs);
    turns.add(job(QStringLiteral("c"), 50, log));
    EXPECT_EQ(log.size(), 50);
    EXPECT_EQ(turns.waiting(), 0);
}
