#include "services/video/core/h264_level.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(H264Level, IsRaisedWithoutTouchingTheProfile) {
    EXPECT_EQ(zvv_h264_raise("42E01F", 40), "42E028");
    EXPECT_EQ(zvv_h264_raise("640c34", 40), "640c34");
    EXPECT_EQ(zvv_h264_raise("42e01f", 256), std::nullopt);
    for (const char* bad : {"42e01", "42e01f0", "42e0-1", "g2e01f"}) EXPECT_EQ(zvv_h264_raise(bad, 40), std::nullopt);
    EXPECT_EQ(zvv_share_height(zvv_h264_level("42e01f")), 720);
    EXPECT_EQ(zvv_share_height(zvv_h264_level("42e028")), 1080);
}

} // namespace
} // namespace zv
