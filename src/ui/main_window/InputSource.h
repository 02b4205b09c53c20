#pragma once
// Which device the user's latest input came from. A crawl started with the Command key held harvests
// e-mail addresses, but only when the user started it with the mouse: a keyboard shortcut such as
// Command-K holds the key by its very nature.

namespace InputSource {

// Starts following the application's key and mouse-button events (once; needs the QApplication).
void install();
// True when the latest key or mouse-button event the application received came from a mouse button.
bool lastWasMouse();

} // namespace InputSource
