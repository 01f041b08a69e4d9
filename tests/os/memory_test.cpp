#include "os/memory.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>

namespace zv::os {
namespace {

/// Keeps the compiler from leaving out an allocation that nothing reads.
void* kept(void* block) {
    asm volatile("" : : "r"(block) : "memory");
    return block;
}

// After a larger block was freed, the allocator used to serve a picture from the arena and keep it there.
TEST(OsMemory, MapsAPictureEvenAfterALargerBlockWasFreed) {
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "a sanitizer has an allocator of its own";
#endif
    keepLargeBlocksMapped();
    std::free(kept(std::malloc(8 * kMappedBlockBytes)));
    const std::size_t mapped = mallinfo2().hblks;
    void* picture = kept(std::malloc(1280 * 720 * 3 / 2));
    EXPECT_EQ(mallinfo2().hblks, mapped + 1);
    std::free(picture);
    EXPECT_EQ(mallinfo2().hblks, mapped);
}

} // namespace
} // namespace zv::os
