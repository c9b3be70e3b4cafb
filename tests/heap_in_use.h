// Bytes the process holds on the heap right now, asked of the allocator that
// is really in use: the sanitizer runtime's in sanitizer builds, glibc's
// otherwise (small blocks from the arenas plus the large ones it maps).
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KZU_SANITIZER_HEAP 1
// Exported by every sanitizer runtime; gcc ships no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#define KZU_SANITIZER_HEAP 0
#include <malloc.h>
#endif

namespace kzutest {

inline size_t heapInUse() {
#if KZU_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

}  // namespace kzutest
