#include "engine/util/buffer.h"
#include "engine/util/bytes.h"
#include "engine/util/frame_ring.h"
#include "engine/util/saturate.h"

#include <gmock/gmock.h>

#include <vector>

namespace zv {
namespace {

using testing::ElementsAre;

TEST(Bytes, WriterLaysOutFieldsAndFailsForGoodAtTheEnd) {
    std::array<std::uint8_t, 9> out{};
    ByteWriter writer(out);
    writer.u16(0x0102).writeBigEndian<std::uint16_t>(0x0304).paddedText("abcdef", 4);
    EXPECT_THAT(writer.written(), ElementsAre(2, 1, 3, 4, 'a', 'b', 'c', 0));
    writer.u16(7).u8(7);
    EXPECT_EQ(writer.size(), 0U);
    EXPECT_EQ(out.back(), 0);
}

TEST(Bytes, ReaderGivesZerosPastTheEnd) {
    const std::array<std::uint8_t, 5> bytes = {0xFE, 0xFF, 1, 2, 3};
    ByteReader reader(bytes);
    EXPECT_EQ(reader.i16(), -2);
    EXPECT_EQ(reader.u32(), 0U);
    EXPECT_EQ(reader.u8(), 0);
    EXPECT_FALSE(reader.finished());
}

TEST(Saturate, StopsAtTheLimits) {
    EXPECT_EQ(saturatingCast<std::int64_t>(1e300), INT64_MAX);
    EXPECT_EQ(saturatingCast<std::uint32_t>(-1.0), 0U);
    EXPECT_EQ(saturatingCast<int>(std::nan("")), 0);
    EXPECT_EQ(saturatingCast<std::int32_t>(UINT64_MAX), INT32_MAX);
}

TEST(Buffer, KeepsUnreadBytesWhileItCompactsAndGrows) {
    zv_buf buffer;
    zv_buf_put(buffer, std::vector<std::uint8_t>(65530, 1));
    zv_buf_put(buffer, asBytes("ab"));
    zv_buf_consume(buffer, 65530);
    zv_buf_put(buffer, asBytes("cdefgh"));
    EXPECT_EQ(asText(buffer.unread()), "abcdefgh");
    EXPECT_EQ(buffer.memory.size(), 65536U);

    zv_buf_put(buffer, std::vector<std::uint8_t>(200000, 1));
    EXPECT_TRUE(asText(buffer.unread()).starts_with("abcdefgh\1"));
    zv_buf_consume(buffer, SIZE_MAX);
    EXPECT_TRUE(buffer.empty());
}

TEST(FrameRing, WrapsAndBoundsAHugeClear) {
    zv_fring ring;
    ASSERT_EQ(zv_fring_alloc(ring, 4), 0);
    zv_fring_write(ring, 7, std::vector<float>{1, 2, 3, 4, 5, 6});
    zv_fring_zero(ring, 8, 1);
    std::vector<float> read(6);
    zv_fring_read(ring, 7, read);
    EXPECT_THAT(read, ElementsAre(1, 2, 0, 0, 5, 6));
    zv_fring_zero(ring, 3, UINT64_MAX);
    EXPECT_THAT(ring.samples, testing::Each(0.0F));
}

} // namespace
} // namespace zv
