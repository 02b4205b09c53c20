/*
 * Gives the swappable system call pointers their storage and starting targets.
 */
#include "crawler/worker/SystemCalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace SystemCalls {

std::atomic<RenameAt2> renameAt2{&::renameat2};
std::atomic<LinkAt> linkAt{&::linkat};
// Without the leading ::, flock would name this pointer itself.
std::atomic<Flock> flock{&::flock};
std::atomic<StatAt> statAt{&::fstatat};

} // namespace SystemCalls
