#include "engine/dsp/lossless_coder.h"

#include "os/crypto.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <vector>

namespace zv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Signal = std::function<float(std::int64_t frame, int side)>;

Bytes packed(std::int64_t frames, const Signal& signal, bool monoAllowed = true) {
    std::vector<float> samples;
    for (std::int64_t i = 0; i < frames; ++i) samples.insert(samples.end(), {signal(i, 0), signal(i, 1)});
    Bytes out(8 * frames - 1);
    out.resize(zv_llc_take_enc_m(samples, out, monoAllowed));
    return out;
}

float from24Bits(double value) {
    return static_cast<float>(value / (1 << 23));
}

std::int64_t noise(std::int64_t frame, int side) {
    return (static_cast<std::uint32_t>((frame * 2 + side + 1) * 2654435761) >> 8) - std::int64_t{1 << 23};
}

float cubic(std::int64_t frame, int side) {
    const double x = frame % 512 - 256;
    return from24Bits(std::floor(x * x * x / (3 + side)) + (noise(frame, side) >> 20));
}

float fullScaleNoise(std::int64_t frame, int side) {
    return from24Bits((noise(frame, side) * noise(frame, side) >> 9) % (1 << 24) - (1 << 23));
}

TEST(LosslessCoder, PacksSilenceIntoTwentyTwoBytes) {
    Bytes expected{20, 0, 0x80, 0x00};
    expected.insert(expected.end(), 16, 0xFF);
    expected.insert(expected.end(), {0xA2, 0xF5});
    EXPECT_EQ(packed(128, [](std::int64_t, int) { return 0.0F; }), expected);
}

// The sizes and digests come from an encoder written separately, in Python, from docs/lossless-coding.md.
TEST(LosslessCoder, WritesTheSameBytesAsAnIndependentEncoder) {
    const struct {
        const char* what;
        std::int64_t frames;
        Signal signal;
        std::size_t size;
        std::uint64_t sha256Start;
    } cases[] = {
        {"high orders", 1024, cubic, 3578, 0x64E076C219273939},
        {"mono with a short last block", 133, [](auto i, int) { return from24Bits(i * 1000); }, 316,
         0x18A68A3CADCE6054},
        {"verbatim", 256, fullScaleNoise, 1550, 0xBBD1F37972807055},
        {"long runs of zeros", 128, [](auto i, int side) { return i == 70 + side ? -1.0F : 0.0F; }, 615,
         0x95CB0302D54FA9E7},
        {"raw mono", 200, [](auto i, int) { return from24Bits(i + 0.5); }, 810, 0x609332664A6CDDCE},
        {"raw stereo for one -0.0", 256, [](auto i, int side) { return i == 5 && side == 1 ? -0.0F : from24Bits(i); },
         1084, 0x85E9F33B1BCD1F69},
    };
    for (const auto& c : cases) {
        const Bytes bytes = packed(c.frames, c.signal);
        EXPECT_EQ(bytes.size(), c.size) << c.what;
        EXPECT_EQ(ByteReader(os::sha256(bytes)).readBigEndian<std::uint64_t>(), c.sha256Start) << c.what;
    }
}

TEST(LosslessCoder, LeavesToPlainAudioWhatItCannotShorten) {
    const auto constant = [](float value) { return [value](std::int64_t, int) { return value; }; };
    EXPECT_THAT(packed(1, constant(0)), testing::IsEmpty());
    EXPECT_THAT(packed(1025, constant(0)), testing::IsEmpty());
    for (const float notInteger : {1.0F, -0.0F, 1e-30F, std::nanf("")}) {
        EXPECT_THAT(packed(128, constant(notInteger), false), testing::IsEmpty()) << notInteger;
    }
}

} // namespace
} // namespace zv
