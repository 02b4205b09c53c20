#pragma once
// Confirmation of restoring the factory settings.
// Each constant answers its text in the given language (empty = the user's current language), with the
// English default when no translation has it. Placeholders are left for the caller to fill.

#include <QString>

namespace kGenericAlerts {
QString kAlert_ResetPreferencesToFactoryDefault(
    const QString& language =
        {}); // "Do you really want to reset the %1 preferences to the factory default settings?"
QString kAlert_ResetPreferencesToFactoryDefaultComment(
    const QString& language =
        {}); // "If you click on the OK button, all your settings will be reseted to default values. Click on
             // the Cancel button to maintain your current settings."
} // namespace kGenericAlerts
