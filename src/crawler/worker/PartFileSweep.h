#pragma once
// Temporary files (".harvelon-" + six letters or digits + ".part") beside the files of a crawl, and bodies
// spooled for the contents log, outlive a process that was killed: nothing would ever remove them. Every such
// file a crawl of this process writes, in any window, is held here from before it is made until it goes, so a
// sweep removes only what nobody writes any more. A file another process holds locked (from its making until
// its rename) is left alone too.

#include <QString>

#include <functional>

namespace PartFileSweep {

// The name of a part file whose random part is six letters or digits, and whether a name has that form:
// a sweep takes nothing else, however alike its name.
QString partFileName(const QString& randomPart);
bool isPartFileName(const QString& name);

// A path may be held more than once; it is free again once every hold is released.
void hold(const QString& path);
void release(const QString& path);

// Removes the part files in folder and in every folder below it (links are not followed) that nobody
// holds; answers how many went. A long sweep stops early once goOn (when given) answers false. Any thread
// may sweep: a crawl's sweep of its download folder runs on the engine's disk pool.
int sweep(const QString& folder, const std::function<bool()>& goOn = {});

} // namespace PartFileSweep
