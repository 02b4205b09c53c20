#pragma once
// Copyright notice and the code of the running localization.
// Each constant answers its text in the given language (empty = the user's current language), with the
// English default when no translation has it. Placeholders are left for the caller to fill.

#include <QString>

namespace Version {
QString kAppCopyright(const QString& language = {}); // "Copyright © 2004-2025 Quorvix\nAll rights reserved."
QString kLanguageCode(const QString& language = {}); // "US"
} // namespace Version
