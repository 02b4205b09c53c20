#pragma once
// Which event dispatcher the process's threads use. Call before the application object is made and
// before any thread starts.

// Qt's own dispatcher rather than the GLib one: a message posted to a thread that is already awake costs
// no system call, where GLib's wakes the thread once per message, and a crawl posts several per file.
// A dispatcher asked for in the environment is left alone.
void useQtEventDispatcher();

// Whether useQtEventDispatcher made the choice (rather than the environment): programs this process
// starts must not inherit a choice that was only its own.
bool qtEventDispatcherChosenHere();
