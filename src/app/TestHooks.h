#pragma once
// Hooks for the end-to-end tests, which drive the real executable with real X input. They exist only
// when the environment variable HARVELON_TEST_HOOKS names a folder; without it nothing is installed.
//
// In that folder:
// - "opened": every address the application hands to the system opener (browser, file manager), one
//   per line, instead of opening it;
// - "probe-request" / "probe": a test writes a token to "probe-request"; the application removes the
//   request and answers with "probe", whose first line is the token and whose other lines describe every
//   visible window, widget and menu item (kind, object name, class, global rectangle, enabled, checked
//   or for a window active, title of its window, text), so the test can click a control by its name.
//
// HARVELON_TEST_MAKER_SERVER and HARVELON_TEST_MAKER_CA, when set with the hooks, name a local stand-in
// for the maker's server and a PEM file of the test authority that issued its certificate.

namespace TestHooks {

// Installs the hooks when the environment asks for them (call once the QApplication exists).
void installFromEnvironment();

} // namespace TestHooks
