#pragma once
// Which event dispatcher the process's threads use. Call before the application object is made and
// before any thread starts.

#include <functional>

class QUrl;

// Qt's own dispatcher rather than the GLib one: a message posted to a thread that is already awake costs
// no system call, where GLib's wakes the thread once per message, and a crawl posts several per file.
// A dispatcher asked for in the environment is left alone.
void useQtEventDispatcher();

// Opens url with the system's program for it. That program starts with the environment as it was: the
// choice above is this process's own. The process's own environment is never changed for it, since
// other threads may read it at any moment.
bool openWithSystem(const QUrl& url);
// Replaces the system's program (test runs record what would have been opened); an empty function
// restores it.
void setSystemOpener(std::function<bool(const QUrl&)> opener);
