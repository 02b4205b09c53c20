#pragma once
// Restoring the factory settings: the settings file is deleted and the settings in use go back to the
// values a first start without a settings file gives them, and are saved at once, so that no later
// save writes the old values back. The address lists, the skip list, the address history and the
// review state are kept.

namespace FactorySettings {
// Answers whether a settings file was there and was deleted (nothing is reset otherwise).
bool Restore();
} // namespace FactorySettings
