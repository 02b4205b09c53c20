#pragma once
// The clearing item of the address history.
// Each constant answers its text in the given language (empty = the user's current language), with the
// English default when no translation has it. Placeholders are left for the caller to fill.

#include <QString>

namespace GenericMenus {
QString kClearRecentMenu(const QString& language = {}); // "Clear Menu"
} // namespace GenericMenus
