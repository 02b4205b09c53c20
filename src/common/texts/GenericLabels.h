#pragma once
// The status word of a claimed queue row.
// Each constant answers its text in the given language (empty = the user's current language), with the
// English default when no translation has it. Placeholders are left for the caller to fill.

#include <QString>

namespace GenericLabels {
QString kActivated(const QString& language = {}); // "Activated"
} // namespace GenericLabels
