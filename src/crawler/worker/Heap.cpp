/*
 * Tunes glibc's malloc once per process and trims it on request, except under AddressSanitizer.
 */
#include "crawler/worker/Heap.h"

#include <mutex>

#include <malloc.h>

namespace Heap {

void keepLargeBlocksApart() {
    static constexpr int kMappedApart = 4 * 1024 * 1024;
    static std::once_flag once;
    if (kLibraryHeap)
        std::call_once(once, [] {
            mallopt(M_MMAP_THRESHOLD, kMappedApart);
            // Setting either threshold stops glibc adjusting both, so this one needs its own
            // value.
            mallopt(M_TRIM_THRESHOLD, 2 * kMappedApart);
        });
}

void giveBackFreed() {
    if (kLibraryHeap) malloc_trim(0);
}

} // namespace Heap
