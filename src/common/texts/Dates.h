#pragma once
// Time units.
// Each constant answers its text in the given language (empty = the user's current language), with the
// English default when no translation has it. Placeholders are left for the caller to fill.

#include <QString>

namespace Dates {
QString kDate_Seconds(const QString& language = {}); // "Seconds"
} // namespace Dates
