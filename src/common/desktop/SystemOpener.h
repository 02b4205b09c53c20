#pragma once
// Opening an address or a file with the system's program for it.

#include <functional>

class QUrl;

// Opens url with the system's program for it. That program starts with the environment as it was: the
// event dispatcher chosen for this process is this process's own. The process's own environment is
// never changed for it, since other threads may read it at any moment.
bool openWithSystem(const QUrl& url);
// Opens url as above and runs failed, once, if it was not opened: no program could be started, or the
// desktop's opener ended with a failure (it finds no program for the file, say).
void openWithSystem(const QUrl& url, std::function<void()> failed);
// Replaces the system's program (test runs record what would have been opened); an empty function
// restores it.
void setSystemOpener(std::function<bool(const QUrl&)> opener);
