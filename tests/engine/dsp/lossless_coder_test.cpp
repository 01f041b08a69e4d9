#include "engine/dsp/lossless_coder.h"

#include "os/crypto.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <random>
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

/// The block's check bit by bit, as its definition gives it.
std::uint16_t checkByBits(ByteView bytes) {
    std::uint16_t check = 0xFFFF;
    for (const std::uint8_t byte : bytes) {
        check ^= static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            check = static_cast<std::uint16_t>(check & 0x8000 ? (check << 1) ^ 0x1021 : check << 1);
    }
    return check;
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

// The digest of many takes of every mode, length and size of residual, taken with the coder before its loops
// went several samples at a step: any change to the bytes that it writes shows here.
TEST(LosslessCoder, WritesTheBytesThatItAlwaysWroteForATableOfTakes) {
    std::mt19937 random(29);
    const auto below = [&](std::uint32_t bound) { return static_cast<std::uint32_t>(random() % bound); };
    std::vector<std::uint8_t> all;
    std::map<std::uint8_t, int> modes;
    std::array<int, 8> orders{};
    std::vector<float> samples;
    Bytes out;
    Bytes plainOut; // The same takes the plain way, where this processor's vectors are wider.
    for (int take = 0; take < 4000; ++take) {
        const std::size_t frames = take % 5 == 0 ? 1 + below(1024) : 128 * (1 + below(8)) - below(2);
        const unsigned bits = below(25); // Of the noise over the signal.
        const int shape = static_cast<int>(below(6));
        const bool mono = below(3) == 0;
        samples.clear();
        for (std::size_t frame = 0; frame < frames; ++frame) {
            for (int side = 0; side < 2; ++side) {
                const auto x = static_cast<double>(frame + (mono ? 0 : 7 * side));
                double value = 0;
                switch (shape) {
                case 1: value = std::fmod(x, 256) * std::fmod(x, 256) * (1 + take % 120) - 4e6; break;
                case 2: value = frame % 2 ? (1 << 23) - 1 : -(1 << 23); break; // The largest residuals there are.
                case 3: value = std::floor(x * x * x / 4e3) - 4e6; break;
                default: break; // The noise alone.
                }
                const auto noise = bits == 0 ? 0 : static_cast<std::int64_t>(random() % (1U << bits)) - (1 << bits) / 2;
                value = std::clamp<double>(value + static_cast<double>(noise), -(1 << 23), (1 << 23) - 1);
                samples.push_back(from24Bits(value));
            }
            if (mono) samples.back() = samples[samples.size() - 2];
        }
        if (below(20) == 0) { // Not an integer of 24 bits.
            const std::size_t frame = below(static_cast<std::uint32_t>(frames));
            samples[2 * frame] = samples[2 * frame + 1] = 0.25F / (1 << 23);
        }
        const bool monoAllowed = below(2) == 0;
        out.assign(8 * frames - 1, 0);
        out.resize(zv_llc_take_enc_m(samples, out, monoAllowed));
        plainOut.assign(8 * frames - 1, 0);
        plainOut.resize(zv_llc_take_enc_m(samples, plainOut, monoAllowed, true));
        ASSERT_EQ(out, plainOut) << "take " << take;
        all.insert(all.end(), {static_cast<std::uint8_t>(out.size() >> 8), static_cast<std::uint8_t>(out.size())});
        all.insert(all.end(), out.begin(), out.end());
        for (ByteReader blocks(out); blocks.remaining() > 0;) {
            ByteReader block(blocks.bytes(blocks.u16()));
            const std::uint8_t mode = block.u8();
            ++modes[mode];
            for (int channel = 0; channel < (mode == 0x40 ? 2 : mode == 0x80 ? 1 : 0); ++channel)
                ++orders[block.u8() >> 5];
        }
    }
    // Every mode and order, so that the table covers what the coder may choose.
    EXPECT_THAT(modes, testing::ElementsAre(testing::Pair(0x00, testing::Gt(0)), testing::Pair(0x20, testing::Gt(0)),
                                            testing::Pair(0x40, testing::Gt(0)), testing::Pair(0x80, testing::Gt(0))));
    for (const unsigned order : {0U, 1U, 2U, 3U, 4U, 7U}) EXPECT_GT(orders[order], 0) << order;
    EXPECT_EQ(all.size(), 8163872U);
    EXPECT_EQ(ByteReader(os::sha256(all)).readBigEndian<std::uint64_t>(), 0x7CEA337262328D6B);
}

/// One code of each length that the writer treats apart, at every place in a block of silence: as long as the bits
/// put at once and just longer, as long as a whole store and just longer or shorter, among the first four codes and
/// after them, and ending the block's bits at every place within the last store. With parameter 0 a code of length L
/// is L - 1 zeros and a one, so the expected bytes are written here a bit at a time.
TEST(LosslessCoder, WritesOneLongCodeAnywhereInABlockAsItsBitsOneByOne) {
    for (const unsigned length : {31U, 32U, 33U, 57U, 63U, 64U, 65U, 96U, 97U, 128U, 129U, 200U, 256U}) {
        // The residual whose zigzag is length - 1, which no other parameter or order codes in fewer bits.
        const std::int64_t residual = length % 2 ? (length - 1) / 2 : -std::int64_t{length} / 2;
        for (std::int64_t place = 0; place < 128; ++place) {
            const Bytes bytes = packed(128, [&](auto i, int) { return i == place ? from24Bits(residual) : 0.0F; });
            std::vector<bool> bits;
            for (std::int64_t i = 0; i < 128; ++i) {
                if (i == place) bits.insert(bits.end(), length - 1, false);
                bits.push_back(true);
            }
            Bytes block{0x80, 0x00};
            for (std::size_t bit = 0; bit < bits.size(); ++bit) {
                if (bit % 8 == 0) block.push_back(0);
                if (bits[bit]) block.back() |= 0x80 >> bit % 8;
            }
            const std::uint16_t check = checkByBits(block);
            block.insert(block.end(), {static_cast<std::uint8_t>(check >> 8), static_cast<std::uint8_t>(check)});
            Bytes expected{static_cast<std::uint8_t>(block.size()), 0};
            expected.insert(expected.end(), block.begin(), block.end());
            ASSERT_EQ(bytes, expected) << "a code of " << length << " bits at " << place;
        }
    }
}

/// Every sample's bits mixed with every other's, unlike `noise`, whose neighbours differ by a constant.
std::int64_t whiteNoise(std::int64_t frame, int side) {
    auto bits = static_cast<std::uint64_t>(frame * 2 + side);
    bits = (bits ^ bits >> 33) * 0xFF51AFD7ED558CCD;
    bits = (bits ^ bits >> 33) * 0xC4CEB9FE1A85EC53;
    return static_cast<std::int64_t>((bits ^ bits >> 33) >> 40) - (1 << 23);
}

/// Both ways of the search, on every length up to a few blocks and the samples at both ends of the 24-bit range:
/// the lanes' sums at their largest, short last blocks, and every order winning somewhere.
TEST(LosslessCoder, SearchesAlikeWithVectorsOfEveryWidth) {
    const auto at24Bits = [](std::int64_t value) {
        return from24Bits(static_cast<double>(std::clamp<std::int64_t>(value, -(1 << 23), (1 << 23) - 1)));
    };
    const Signal shapes[] = {
        [&](auto i, int side) { return at24Bits(i % 2 == side ? (1 << 23) - 1 : -(1 << 23)); },
        [&](auto i, int) { return at24Bits((i / 3) % 2 ? (1 << 23) - 1 : -(1 << 23)); },
        [&](auto, int side) { return at24Bits(side ? (1 << 23) - 1 : -(1 << 23)); },
        [&](auto i, int side) { return at24Bits(whiteNoise(i, side)); },
        [&](auto i, int side) { return at24Bits(whiteNoise(i, side) >> 12); },
        [&](auto i, int side) { return at24Bits(whiteNoise(i, side) >> (i % 24)); },
        [&](auto i, int side) { return at24Bits(i * (side + 1) * 4099 - (1 << 22)); },
        [&](auto i, int side) { return at24Bits((i * i * (side + 2)) % (1 << 23)); },
        [&](auto i, int) { return at24Bits(i * i * i / 8 - (1 << 22)); },
        [&](auto i, int side) {
            const std::int64_t x = i % 128; // Each block starting from silence, as a predictor's first samples want.
            return at24Bits(x * x * x * x / (32 + side));
        },
        [&](auto i, int side) { return at24Bits(i % 97 == 0 ? (side ? -(1 << 23) : (1 << 23) - 1) : 0); },
    };
    std::array<int, 8> orders{};
    Bytes wide;
    Bytes plain;
    std::vector<float> samples;
    for (std::size_t shape = 0; shape < std::size(shapes); ++shape) {
        for (std::int64_t frames = 1; frames <= 3 * 128 + 1; ++frames) {
            samples.clear();
            for (std::int64_t i = 0; i < frames; ++i)
                samples.insert(samples.end(), {shapes[shape](i, 0), shapes[shape](i, 1)});
            wide.assign(8 * frames, 0);
            wide.resize(zv_llc_take_enc_m(samples, wide, true));
            plain.assign(8 * frames, 0);
            plain.resize(zv_llc_take_enc_m(samples, plain, true, true));
            ASSERT_EQ(wide, plain) << "shape " << shape << ", " << frames << " frames";
            for (ByteReader blocks(wide); blocks.remaining() > 0;) {
                ByteReader block(blocks.bytes(blocks.u16()));
                const std::uint8_t mode = block.u8();
                for (int channel = 0; channel < (mode == 0x40 ? 2 : mode == 0x80 ? 1 : 0); ++channel)
                    ++orders[block.u8() >> 5];
            }
        }
    }
    for (const unsigned order : {0U, 1U, 2U, 3U, 4U, 7U}) EXPECT_GT(orders[order], 0) << order;
}

/// Codes that all lie just below a multiple of 2^22 cost exactly the least that their sum allows, so an order that
/// undercuts verbatim by one bit is found only where no bound on an order's cost is above its real cost; one more
/// bit ties with verbatim, which is kept. Each block alternates quarters and three quarters below zero, whose
/// differences cost more than either.
TEST(LosslessCoder, KeepsAnOrderThatUndercutsVerbatimByOneBit) {
    const struct {
        float last;
        std::uint8_t channelByte;
    } cases[] = {{-0.5F, 22}, {-0.75F, 0xE0}};
    for (const auto& c : cases) {
        const Bytes bytes = packed(128, [&](auto i, int) { return i == 127 ? c.last : i % 2 ? -0.75F : -0.25F; });
        ASSERT_EQ(bytes.size(), 2 + 1 + 1 + 3072 / 8 + 2) << c.last;
        EXPECT_EQ(bytes[2], 0x80) << c.last;
        EXPECT_EQ(bytes[3], c.channelByte) << c.last;
    }
}

/// The check bit by bit as its definition gives it, for every length a block can have and around it, from every
/// place within 16 bytes, with every byte value in every place of the fold; by folding and by the tables alike.
TEST(LosslessCoder, ChecksEveryLengthAsTheCheckIsDefined) {
    EXPECT_EQ(checkByBits(asBytes(std::string_view("123456789"))), 0x29B1);
    std::mt19937 random(29);
    constexpr std::size_t kLongest = 1200;
    constexpr std::size_t kPlaces = 16;
    Bytes bytes(kLongest + kPlaces);
    for (int round = 0; round < 4; ++round) {
        for (std::uint8_t& byte : bytes) byte = round == 3 ? 0xFF : static_cast<std::uint8_t>(random());
        for (std::size_t place = 0; place < kPlaces; ++place) {
            for (std::size_t length = 0; length <= kLongest; ++length) {
                const ByteView some = ByteView(bytes).subspan(place, length);
                const std::uint16_t expected = checkByBits(some);
                ASSERT_EQ(zv_llc_check(some), expected) << length << " from " << place << " in round " << round;
                ASSERT_EQ(zv_llc_check(some, true), expected) << length << " from " << place << " in round " << round;
            }
        }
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
