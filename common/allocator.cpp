#include "allocator.h"

#include <cstdlib> // defines __GLIBC__ on glibc; without it the tuning compiled to nothing
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tessmark {

void tuneAllocator() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

} // namespace tessmark
