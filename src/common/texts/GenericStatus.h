#pragma once
// The idle status.
// Each constant answers its text in the given language (empty = the user's current language), with the
// English default when no translation has it. Placeholders are left for the caller to fill.

#include <QString>

namespace GenericStatus {
QString kStatus_Idle(const QString& language = {}); // "Idle..."
} // namespace GenericStatus
