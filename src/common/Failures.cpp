/*
 * Runs a step, turning the logged failure kinds into a false return and tallying them per thread.
 */
#include "common/Failures.h"

namespace {
GuardedFailures& caughtFailures() {
    thread_local GuardedFailures failures;
    return failures;
}
} // namespace

const GuardedFailures& guardedFailures() {
    return caughtFailures();
}

bool guarded(const FailureLog& log, const QString& tag, const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const HvFailure& e) {
        // Rethrown before the tally, so guardedFailures counts only the logged kinds.
        if (!e.isLoggedKind()) throw;
        GuardedFailures& caught = caughtFailures();
        ++caught.count;
        caught.lastKind = e.kind();
        if (log) log(tag, e.kind());
        return false;
    }
}
