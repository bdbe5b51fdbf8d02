// The allocator settings every main() makes: they must really reach the C library.
#include "allocator.h"

#include <cstdlib>
#include <gtest/gtest.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

// With glibc's defaults a block of a few MiB is a fresh mmap, given back at once on free; the
// PDF writer's per-page compressor and the file store's BLOB parts paid that on every use.
TEST(Allocator, LargeBlocksComeFromTheHeapOnceTuned) {
#ifndef __GLIBC__
    GTEST_SKIP() << "the tuning applies to glibc only";
#else
    tessmark::tuneAllocator();
    void* block = std::malloc(4 << 20);
    ASSERT_NE(block, nullptr);
    const struct mallinfo2 info = mallinfo2();
    std::free(block);
    EXPECT_EQ(info.hblks, 0u) << "a 4 MiB block was mapped on its own: the tuning did not apply";
#endif
}
