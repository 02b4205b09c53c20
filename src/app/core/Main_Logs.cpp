#include "app/core/Main.h"

// Provisional: the daily error and debug logs replace these.
void Main::Log_Exception(const QString& tag, const QString& kind) { Q_UNUSED(tag) Q_UNUSED(kind) }
void Main::Log_DebugInfo(qint64 level, const QString& tag, const QString& text) {
    Q_UNUSED(level) Q_UNUSED(tag) Q_UNUSED(text)
}
