#pragma once
// The alert that tells the user the system's keyring could not keep the proxy password: without it the
// password would silently be gone after the next launch, and the first crawl through the proxy would
// fail for no visible reason.

namespace PasswordNotKeptAlert {

// Puts the alert behind the settings' notice (the application does it at start-up).
void install();
// Shows the alert.
void show();

} // namespace PasswordNotKeptAlert
