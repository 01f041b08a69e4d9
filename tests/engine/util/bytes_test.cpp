#include "engine/util/buffer.h"
#include "engine/util/bytes.h"
#include "engine/util/frame_ring.h"
#include "engine/util/saturate.h"

#include <gmock/gmock.h>

#include <bit>
#include <cmath>
#include <limits>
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

TEST(Saturate, RoundsAsTheMathsLibraryDoesAndStopsAtTheLimits) {
    const double cases[] = {0.5,
                            -0.5,
                            2.5,
                            -2.5,
                            0.49999999999999994,
                            -0.49999999999999994,
                            1.4999999999999998,
                            -0.0,
                            std::nextafter(0x1p52, 0.0),
                            -std::nextafter(0x1p52, 0.0),
                            0x1p52 - 0.5,
                            0x1p52,
                            0x1p63,
                            -0x1p63,
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::nan("")};
    for (const double value : cases) {
        EXPECT_EQ(saturatingRound<std::int64_t>(value), saturatingCast<std::int64_t>(std::round(value))) << value;
        EXPECT_EQ(saturatingRound<std::uint32_t>(value), saturatingCast<std::uint32_t>(std::round(value))) << value;
    }
    // Every 4,099th float, each magnitude and fraction among them, and doubles of every exponent about the halves.
    for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32U); bits += 4099) {
        const double value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        ASSERT_EQ(saturatingRound<std::int64_t>(value), saturatingCast<std::int64_t>(std::round(value))) << value;
    }
    for (int exponent = -4; exponent < 64; ++exponent) {
        for (const double half : {-0.5, 0.5}) {
            const double value = std::ldexp(1.0, exponent) + half;
            for (const double near : {std::nextafter(value, -1e300), value, std::nextafter(value, 1e300)}) {
                ASSERT_EQ(saturatingRound<std::int64_t>(near), saturatingCast<std::int64_t>(std::round(near))) << near;
                ASSERT_EQ(saturatingRound<std::int32_t>(-near), saturatingCast<std::int32_t>(std::round(-near)))
                    << near;
            }
        }
    }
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
