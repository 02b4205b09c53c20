#pragma once
// Confirmations of the address lists window.
// Each constant answers its text in the given language (empty = the user's current language), with the
// English default when no translation has it. Placeholders are left for the caller to fill.

#include <QString>

namespace kAlerts {
QString kAlert_Remove(const QString& language = {}); // "Do you really want to remove \"%1\"?"
QString
kAlertDeleteSelectedItems(const QString& language = {}); // "Are you sure you want to remove selected items?"
} // namespace kAlerts
