#pragma once
// The system calls of a save that some file systems refuse (a rename that replaces nothing, a second name
// for a file, a lock, a look at a name in a folder that may not be searched), called through these
// pointers so that a test can stand in a file system that refuses them. Each starts as the system's own.

#include <sys/stat.h>

#include <atomic>

namespace SystemCalls {

using RenameAt2 = int (*)(int, const char*, int, const char*, unsigned int);
using LinkAt = int (*)(int, const char*, int, const char*, int);
using Flock = int (*)(int, int);
using StatAt = int (*)(int, const char*, struct stat*, int);

extern std::atomic<RenameAt2> renameAt2;
extern std::atomic<LinkAt> linkAt;
extern std::atomic<Flock> flock;
extern std::atomic<StatAt> statAt;

} // namespace SystemCalls
