#include "common/Failures.h"

#include "app/core/Main.h"

bool guarded(const QString& tag, const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const HvFailure& e) {
        if (!e.isLoggedKind()) throw;
        if (Main* app = App()) app->Log_Exception(tag, e.kind());
        return false;
    }
}
