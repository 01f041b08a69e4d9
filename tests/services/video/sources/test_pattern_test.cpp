#include "services/video/frames/frame_pool.h"
#include "services/video/sources/test_pattern.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

/// FNV-1a over the pixels of both planes, so that what pads a row does not count.
std::uint64_t digest(const PixelView& picture) {
    std::uint64_t hash = 14695981039346656037ULL;
    const auto add = [&](const PixelView::Plane& plane, int rows, int bytes) {
        for (int row = 0; row < rows; ++row) {
            for (int at = 0; at < bytes; ++at) hash = (hash ^ plane.row(row)[at]) * 1099511628211ULL;
        }
    };
    add(picture.planes[0], picture.height, picture.width);
    add(picture.planes[1], (picture.height + 1) / 2, 2 * ((picture.width + 1) / 2));
    return hash;
}

// The pictures of the benchmarks, the screenshots and the peer all come from this pattern: it must not drift,
// whichever buffers it is drawn into and whatever they held before.
TEST(TestPattern, DrawsTheSamePicturesIntoItsOwnBufferAndIntoRecycledOnes) {
    struct Case {
        int width, height;
        std::uint64_t first, eighth, aCycleOn;
    };
    for (const Case& size : {Case{1280, 720, 0xcd36be8491604909, 0x9733b900b39be8f3, 0xedfab437b34df7b},
                             Case{65, 721, 0x8c3bb51eb2ad843d, 0x1e2379afb06ea9a1, 0xed4ebade477acbdd}}) {
        TestPattern own(size.width, size.height);
        TestPattern pooled(size.width, size.height);
        ZVVPool pool;
        std::shared_ptr<PixelBuffer> held;
        for (int frame = 0; frame <= 151; ++frame) {
            const double time = 12.345 + frame / 30.0;
            const std::uint64_t drawn = digest(own.nextFrame(time));
            // The buffer of two frames before comes back, with that frame's pixels in it.
            std::shared_ptr<PixelBuffer> next = pool.buffer(PixelFormat::nv12Video, size.width, size.height);
            pooled.drawNext(*next, time);
            ASSERT_EQ(digest(next->view()), drawn) << frame;
            held = std::exchange(next, nullptr);
            const auto expected = frame == 0 ? size.first : frame == 7 ? size.eighth : frame == 151 ? size.aCycleOn : 0;
            if (expected != 0) EXPECT_EQ(drawn, expected) << size.width << "x" << size.height << ", frame " << frame;
        }
    }
}

} // namespace
} // namespace zv
