#pragma once
// The process's heap as the crawl uses it: bodies and pages of a few megabytes, made on one thread and
// freed on another.

namespace Heap {

// Whether the heap is the C library's own. The sanitizers keep it themselves: tuning it or giving its
// memory back behind their backs is theirs to do (and crashes them).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kLibraryHeap = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kLibraryHeap = false;
#else
inline constexpr bool kLibraryHeap = true;
#endif
#else
inline constexpr bool kLibraryHeap = true;
#endif

// Left to itself the C library raises the size it maps apart from the heap to the largest block freed (up
// to 32 MB), and from then on keeps such blocks in each thread's heap once they are free: the process grows
// by a few of them per thread. From this call on, blocks of 4 MB or more are mapped on their own and given
// back when freed, and each heap keeps up to 8 MB free at its top, as the library would have come to: with
// less, every page's work hands its room back to the system and takes it again page after page. Once per
// process; any thread.
void keepLargeBlocksApart();

// Gives the memory the heaps keep free back to the system (after a large body that came in pieces).
void giveBackFreed();

} // namespace Heap
