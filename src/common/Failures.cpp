#include "common/Failures.h"

#include "core/Main.h"

namespace {
GuardedFailures& caughtFailures() {
    thread_local GuardedFailures failures;
    return failures;
}
} // namespace

const GuardedFailures& guardedFailures() {
    return caughtFailures();
}

bool guarded(const QString& tag, const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const HvFailure& e) {
        if (!e.isLoggedKind()) throw;
        GuardedFailures& caught = caughtFailures();
        ++caught.count;
        caught.lastKind = e.kind();
        if (Main* app = App()) app->Log_Exception(tag, e.kind());
        return false;
    }
}
