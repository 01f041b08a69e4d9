#include "engine/dsp/lossless_coder.h"

#include "engine/util/frame_ring.h"
#include "engine/wire/audio_frames.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <numeric>
#include <optional>

namespace zv {
namespace {

constexpr std::size_t kBlockFrames = 128;
constexpr std::size_t kCheckBytes = 2;
constexpr std::size_t kLargestBlockBytes = 1 + kBlockFrames * kBytesPerAudioFrame + kCheckBytes;

constexpr unsigned kSampleBits = 24;
constexpr float kFullScale = 1 << (kSampleBits - 1);
constexpr unsigned kHighestOrder = 4;
constexpr unsigned kVerbatimOrder = 7;
constexpr unsigned kOrderShift = 5;
constexpr unsigned kLargestRiceParameter = 28;

enum class Mode : std::uint8_t { rawStereo = 0x00, rawMono = 0x20, integerStereo = 0x40, integerMono = 0x80 };

using Frames = std::array<float, kBlockFrames * kStereo>;
using Integers = std::array<std::int32_t, kBlockFrames>;
using Codes = std::array<std::uint32_t, kBlockFrames>;

/// CRC-16/CCITT-FALSE, eight bytes at a time: table k holds what one byte adds when k zero bytes follow it.
constexpr std::size_t kCrcSlices = 8;
constexpr auto kCrcTables = [] {
    constexpr std::uint16_t kPolynomial = 0x1021;
    std::array<std::array<std::uint16_t, 256>, kCrcSlices> tables{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned remainder = byte << 8;
        for (int bit = 0; bit < 8; ++bit) remainder = (remainder << 1) ^ (remainder & 0x8000 ? kPolynomial : 0);
        tables[0][byte] = static_cast<std::uint16_t>(remainder);
    }
    for (std::size_t slice = 1; slice < kCrcSlices; ++slice) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            const std::uint16_t before = tables[slice - 1][byte];
            tables[slice][byte] = static_cast<std::uint16_t>(before << 8) ^ tables[0][before >> 8];
        }
    }
    return tables;
}();

std::uint16_t checkOf(ByteView bytes) noexcept {
    const auto& table = kCrcTables;
    std::uint16_t check = 0xFFFF;
    std::size_t at = 0;
    for (; at + kCrcSlices <= bytes.size(); at += kCrcSlices) {
        const std::uint8_t* eight = bytes.data() + at;
        check = table[7][eight[0] ^ (check >> 8)] ^ table[6][eight[1] ^ (check & 0xFF)] ^ table[5][eight[2]] ^
                table[4][eight[3]] ^ table[3][eight[4]] ^ table[2][eight[5]] ^ table[1][eight[6]] ^ table[0][eight[7]];
    }
    for (; at < bytes.size(); ++at) check = static_cast<std::uint16_t>(check << 8) ^ table[0][(check >> 8) ^ bytes[at]];
    return check;
}

/// Most significant bit first.
class BitWriter {
public:
    explicit BitWriter(ByteWriter& bytes) noexcept : bytes_(bytes) {}

    /// At most 32 bits, and `value` has no others set.
    void put(std::uint32_t value, unsigned count) noexcept {
        pending_ = pending_ << count | value;
        pendingBits_ += count;
        if (pendingBits_ < kWordBits) return;
        pendingBits_ -= kWordBits;
        bytes_.writeBigEndian(static_cast<std::uint32_t>(pending_ >> pendingBits_));
    }

    void putZeros(std::uint32_t count) noexcept {
        for (; count > kWordBits; count -= kWordBits) put(0, kWordBits);
        put(0, count);
    }

    /// Fills the last byte with zeros.
    void finish() noexcept {
        put(0, -pendingBits_ % 8);
        for (; pendingBits_ > 0; pendingBits_ -= 8)
            bytes_.u8(static_cast<std::uint8_t>(pending_ >> (pendingBits_ - 8)));
    }

private:
    static constexpr unsigned kWordBits = 32;

    ByteWriter& bytes_;
    std::uint64_t pending_ = 0;
    unsigned pendingBits_ = 0;
};

bool sameBits(float left, float right) noexcept {
    return std::bit_cast<std::uint32_t>(left) == std::bit_cast<std::uint32_t>(right);
}

bool sidesAreIdentical(const Frames& frames) noexcept {
    for (std::size_t at = 0; at < frames.size(); at += kStereo) {
        if (!sameBits(frames[at], frames[at + 1])) return false;
    }
    return true;
}

/// Nothing unless every sample comes back from its integer bit for bit, which -0.0 does not. Every sample is
/// looked at, with no branch, so that several go at a step.
std::optional<Integers> integersOf(const Frames& frames, std::size_t side) noexcept {
    Integers integers;
    bool exact = true;
    for (std::size_t i = 0; i < kBlockFrames; ++i) {
        const float sample = frames[i * kStereo + side];
        const float scaled = sample * kFullScale;
        const bool inRange = scaled >= -kFullScale && scaled <= kFullScale - 1;
        integers[i] = static_cast<std::int32_t>(inRange ? scaled : 0);
        exact &= inRange && sameBits(static_cast<float>(integers[i]) / kFullScale, sample);
    }
    if (!exact) return std::nullopt;
    return integers;
}

/// How one channel of a block is written.
struct ChannelCoding {
    unsigned order = kVerbatimOrder;
    unsigned riceParameter = 0;
    std::uint64_t bits = kBlockFrames * kSampleBits;
};

/// The residual of one order is the difference of the residuals of the order below.
/// The first samples have too few predecessors and keep the residual that they have.
void raiseToOrder(Integers& residuals, unsigned order) noexcept {
    for (std::size_t i = kBlockFrames - 1; i >= order; --i) residuals[i] -= residuals[i - 1];
}

std::uint32_t zigzag(std::int32_t residual) noexcept {
    return (static_cast<std::uint32_t>(residual) << 1) ^ static_cast<std::uint32_t>(residual >> 31);
}

/// The zigzag residuals of `order`, or verbatim the samples.
Codes codesOf(const Integers& samples, unsigned order) noexcept {
    Codes codes;
    if (order == kVerbatimOrder) {
        std::ranges::transform(samples, codes.begin(), [](std::int32_t sample) {
            return static_cast<std::uint32_t>(sample) % (1U << kSampleBits);
        });
        return codes;
    }
    Integers residuals = samples;
    for (unsigned raised = 1; raised <= order; ++raised) raiseToOrder(residuals, raised);
    std::ranges::transform(residuals, codes.begin(), zigzag);
    return codes;
}

/// The sum of every code shifted right by `shift`. A residual of order 4 or below is at most 16 times a 24-bit
/// sample, so no code is above 2^28 and eight of them add up within 32 bits: the sums go in four lanes of 32 bits,
/// eight codes to a lane, before they join the whole.
std::uint64_t sumOf(const Codes& codes, unsigned shift) noexcept {
    constexpr std::size_t kLanes = 4;
    constexpr std::size_t kCodesPerLane = 8;
    static_assert(kBlockFrames % (kLanes * kCodesPerLane) == 0);
    static_assert(kCodesPerLane * (std::uint64_t{1} << (kSampleBits + kHighestOrder)) <= UINT32_MAX);
    std::uint64_t sum = 0;
    for (std::size_t chunk = 0; chunk < kBlockFrames; chunk += kLanes * kCodesPerLane) {
        std::array<std::uint32_t, kLanes> lanes{};
        for (std::size_t step = 0; step < kCodesPerLane; ++step) {
            for (std::size_t lane = 0; lane < kLanes; ++lane)
                lanes[lane] += codes[chunk + step * kLanes + lane] >> shift;
        }
        for (const std::uint32_t lane : lanes) sum += lane;
    }
    return sum;
}

/// Starts at the parameter that the mean suggests and walks downhill. The sums of the parameter and of its
/// neighbours, which is as far as the walk mostly goes, are taken before it starts.
ChannelCoding riceCoding(const Integers& residuals, unsigned order) noexcept {
    Codes codes;
    std::ranges::transform(residuals, codes.begin(), zigzag);
    const std::uint64_t halfMean = sumOf(codes, 0) / (2 * kBlockFrames);
    const unsigned start = std::min<unsigned>(std::bit_width(halfMean), kLargestRiceParameter);

    constexpr unsigned kNearby = 3;
    const unsigned lowest = start > 0 ? start - 1 : 0;
    std::array<std::uint64_t, kNearby> nearby{};
    for (unsigned k = 0; k < kNearby; ++k) nearby[k] = sumOf(codes, lowest + k);
    const auto costOf = [&](unsigned parameter) {
        const bool isNearby = parameter >= lowest && parameter < lowest + kNearby;
        return kBlockFrames * (parameter + 1) + (isNearby ? nearby[parameter - lowest] : sumOf(codes, parameter));
    };

    ChannelCoding coding{.order = order, .riceParameter = start, .bits = costOf(start)};
    const auto improvesTo = [&](unsigned parameter) {
        const std::uint64_t bits = costOf(parameter);
        if (bits >= coding.bits) return false;
        coding.riceParameter = parameter;
        coding.bits = bits;
        return true;
    };
    while (coding.riceParameter > 0 && improvesTo(coding.riceParameter - 1)) {}
    while (coding.riceParameter < kLargestRiceParameter && improvesTo(coding.riceParameter + 1)) {}
    return coding;
}

ChannelCoding bestCoding(const Integers& samples) noexcept {
    ChannelCoding best;
    Integers residuals = samples;
    for (unsigned order = 0; order <= kHighestOrder; ++order) {
        if (order > 0) raiseToOrder(residuals, order);
        if (const ChannelCoding candidate = riceCoding(residuals, order); candidate.bits < best.bits) best = candidate;
    }
    return best;
}

/// A Rice code's zeros, stop bit and low bits go as one when they fit one word.
void writeCodes(BitWriter& bits, const Integers& samples, const ChannelCoding& coding) noexcept {
    constexpr unsigned kLongestPut = 32;
    const Codes codes = codesOf(samples, coding.order);
    const unsigned parameter = coding.riceParameter;
    const std::uint32_t stopBit = 1U << parameter;
    for (const std::uint32_t code : codes) {
        if (coding.order == kVerbatimOrder) {
            bits.put(code, kSampleBits);
            continue;
        }
        const std::uint32_t zeros = code >> parameter;
        const std::uint32_t tail = stopBit | (code & (stopBit - 1));
        if (zeros + parameter + 1 <= kLongestPut) {
            bits.put(tail, zeros + parameter + 1);
        } else {
            bits.putZeros(zeros);
            bits.put(tail, parameter + 1);
        }
    }
}

/// Each channel with how it is written.
struct CodedChannel {
    const Integers& samples;
    ChannelCoding coding;
};

CodedChannel coded(const Integers& samples) noexcept {
    return {samples, bestCoding(samples)};
}

void writeIntegers(ByteWriter& block, Mode mode, std::span<const CodedChannel> channels) noexcept {
    block.u8(static_cast<std::uint8_t>(mode));
    for (const CodedChannel& channel : channels) {
        block.u8(static_cast<std::uint8_t>(channel.coding.order << kOrderShift | channel.coding.riceParameter));
    }
    BitWriter bits(block);
    for (const CodedChannel& channel : channels) writeCodes(bits, channel.samples, channel.coding);
    bits.finish();
}

/// Codes one block, of which only the first `realFrames` are not padding, and appends its check bytes.
void enc_blk(const Frames& frames, std::size_t realFrames, bool monoAllowed, ByteWriter& block) noexcept {
    const bool isMono = sidesAreIdentical(frames);
    const std::optional<Integers> left = integersOf(frames, 0);
    const std::optional<Integers> right = left && !isMono ? integersOf(frames, 1) : std::nullopt;
    if (left && isMono) {
        writeIntegers(block, Mode::integerMono, std::array{coded(*left)});
    } else if (left && right) {
        writeIntegers(block, Mode::integerStereo, std::array{coded(*left), coded(*right)});
    } else if (isMono && monoAllowed) {
        block.u8(static_cast<std::uint8_t>(Mode::rawMono));
        for (std::size_t i = 0; i < realFrames; ++i) block.f32(frames[i * kStereo]);
    } else {
        block.u8(static_cast<std::uint8_t>(Mode::rawStereo)).bytes(asBytes(std::span(frames)));
    }
    block.writeBigEndian(checkOf(block.written()));
}

/// A short last block is completed by repeating its last frame.
Frames completed(std::span<const float> samples) noexcept {
    Frames frames;
    std::ranges::copy(samples, frames.begin());
    for (std::size_t at = samples.size(); at < frames.size(); ++at) frames[at] = frames[at - kStereo];
    return frames;
}

} // namespace

std::size_t zv_llc_take_enc_m(std::span<const float> samples, ByteSpan out, bool monoAllowed) noexcept {
    const std::size_t frames = samples.size() / kStereo;
    if (frames > kMaxAudioFrames) return 0;
    ByteWriter take(out);
    for (std::size_t first = 0; first < frames && take.ok(); first += kBlockFrames) {
        const std::size_t realFrames = std::min(kBlockFrames, frames - first);
        std::array<std::uint8_t, kLargestBlockBytes> scratch;
        ByteWriter block(scratch);
        enc_blk(completed(samples.subspan(first * kStereo, realFrames * kStereo)), realFrames, monoAllowed, block);
        take.u16(static_cast<std::uint16_t>(block.size())).bytes(block.written());
    }
    return take.size();
}

} // namespace zv
