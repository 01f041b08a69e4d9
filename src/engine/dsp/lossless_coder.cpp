#include "engine/dsp/lossless_coder.h"

#include "engine/util/cycle_code.h"
#include "engine/util/frame_ring.h"
#include "engine/wire/audio_frames.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zv {
namespace {

constexpr std::size_t kBlockFrames = 128;

constexpr unsigned kSampleBits = 24;
constexpr float kFullScale = 1 << (kSampleBits - 1);
constexpr unsigned kHighestOrder = 4;
constexpr unsigned kVerbatimOrder = 7;
constexpr unsigned kOrderShift = 5;
constexpr unsigned kLargestRiceParameter = 28;

enum class Mode : std::uint8_t { rawStereo = 0x00, rawMono = 0x20, integerStereo = 0x40, integerMono = 0x80 };

using Frames = std::array<float, kBlockFrames * kStereo>;
/// A block's frames, where they lie: in the caller's samples for a whole block, in a completed copy for a short one.
using FrameView = std::span<const float, kBlockFrames * kStereo>;
/// One channel's residuals of an order, behind a zero that stands before the first sample, so that every residual
/// of the next order is a difference of two neighbours.
struct Residuals {
    static constexpr std::size_t kLead = 8;
    alignas(32) std::array<std::int32_t, kLead + kBlockFrames> values;

    std::int32_t* begin() noexcept { return values.data() + kLead; }
    [[nodiscard]] const std::int32_t* begin() const noexcept { return values.data() + kLead; }
};

using Codes = std::array<std::uint32_t, kBlockFrames>;

constexpr std::uint32_t kCrcPolynomial = 0x1021;

/// CRC-16/CCITT-FALSE, eight bytes at a time: table k holds what one byte adds when k zero bytes follow it.
constexpr std::size_t kCrcSlices = 8;
constexpr auto kCrcTables = [] {
    std::array<std::array<std::uint16_t, 256>, kCrcSlices> tables{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned remainder = byte << 8;
        for (int bit = 0; bit < 8; ++bit) remainder = (remainder << 1) ^ (remainder & 0x8000 ? kCrcPolynomial : 0);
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

std::uint16_t checkByTables(ByteView bytes, std::uint16_t check) noexcept {
    const auto& table = kCrcTables;
    std::size_t at = 0;
    for (; at + kCrcSlices <= bytes.size(); at += kCrcSlices) {
        const std::uint8_t* eight = bytes.data() + at;
        check = table[7][eight[0] ^ (check >> 8)] ^ table[6][eight[1] ^ (check & 0xFF)] ^ table[5][eight[2]] ^
                table[4][eight[3]] ^ table[3][eight[4]] ^ table[2][eight[5]] ^ table[1][eight[6]] ^ table[0][eight[7]];
    }
    for (; at < bytes.size(); ++at) check = static_cast<std::uint16_t>(check << 8) ^ table[0][(check >> 8) ^ bytes[at]];
    return check;
}

#if defined(__x86_64__)
constexpr std::uint32_t kFullPolynomial = 0x10000 | kCrcPolynomial;

/// x^power modulo the check's polynomial, the remainder of degree below 16.
constexpr std::uint64_t powerOfX(unsigned power) noexcept {
    std::uint32_t remainder = 1;
    for (unsigned i = 0; i < power; ++i) {
        remainder <<= 1;
        if (remainder & 0x10000) remainder ^= kFullPolynomial;
    }
    return remainder;
}

constexpr std::uint64_t kX32 = powerOfX(32);
constexpr std::uint64_t kX64 = powerOfX(64);
constexpr std::uint64_t kX128 = powerOfX(128);
constexpr std::uint64_t kX192 = powerOfX(192);

/// The quotient of x^32 by the polynomial, of degree 16.
constexpr std::uint64_t kQuotientOfX32 = [] {
    std::uint64_t remainder = std::uint64_t{1} << 32;
    std::uint64_t quotient = 0;
    for (int degree = 32; degree >= 16; --degree) {
        if (!(remainder >> degree & 1)) continue;
        quotient |= std::uint64_t{1} << (degree - 16);
        remainder ^= std::uint64_t{kFullPolynomial} << (degree - 16);
    }
    return quotient;
}();

constexpr std::size_t kFoldBytes = 16;

[[gnu::target("ssse3")]] __m128i reversedBytes(__m128i bytes) noexcept {
    return _mm_shuffle_epi8(bytes, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

[[gnu::target("ssse3")]] __m128i loadReversed(const std::uint8_t* bytes) noexcept {
    return reversedBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
}

/// The register times x^128 plus the next 16 bytes, below x^128 and the same modulo the polynomial.
[[gnu::target("pclmul,ssse3")]] __m128i folded16(__m128i held, const std::uint8_t* next) noexcept {
    const __m128i powers = _mm_set_epi64x(static_cast<long long>(kX192), static_cast<long long>(kX128));
    const __m128i high = _mm_clmulepi64_si128(held, powers, 0x11);
    const __m128i low = _mm_clmulepi64_si128(held, powers, 0x00);
    return _mm_xor_si128(_mm_xor_si128(high, low), loadReversed(next));
}

/// The carry-less product of two polynomials of degree below 64.
[[gnu::target("pclmul")]] __m128i product(std::uint64_t left, std::uint64_t right) noexcept {
    return _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(left)),
                                _mm_cvtsi64_si128(static_cast<long long>(right)), 0x00);
}

[[gnu::target("pclmul")]] std::uint64_t lowOf(std::uint64_t left, std::uint64_t right) noexcept {
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product(left, right)));
}

/// high x^16 modulo the polynomial, for `high` of degree below 16: the quotient of high x^16 by the polynomial is
/// the part above x^16 of high times the quotient of x^32 by it (Barrett), and the remainder is the low 16 bits of
/// that quotient times the polynomial, since high x^16 has none.
[[gnu::target("pclmul")]] std::uint64_t timesX16(std::uint64_t high) noexcept {
    return lowOf(lowOf(high, kQuotientOfX32) >> 16, kFullPolynomial) & 0xFFFF;
}

/// The bytes as polynomials, the first byte's top bit the highest power, 16 bytes to a register, behind as many
/// zero bytes as make whole registers (leading zeros add nothing to a check that starts at 0; its first value,
/// 0xFFFF, is the same as its first two bytes inverted). With A the register and B the next 16 bytes, A x^128 + B
/// is A's high half times x^192 plus its low half times x^128, plus B; modulo the polynomial both products are
/// below x^80. The register left at the end is reduced the same way, a half at a time, to A modulo the polynomial,
/// and the check is that times x^16.
ZV_SESSION_ROUND_CODE [[gnu::target("pclmul,ssse3,sse4.1")]] std::uint16_t checkByFolding(ByteView bytes) noexcept {
    // The first two bytes and what comes before the first whole register behind them.
    const std::size_t firstBytes = (bytes.size() - 2) % kFoldBytes + 2;
    std::array<std::uint8_t, 2 * kFoldBytes> first{};
    std::copy_n(bytes.data(), firstBytes, first.end() - firstBytes);
    first[first.size() - firstBytes] ^= 0xFF;
    first[first.size() - firstBytes + 1] ^= 0xFF;

    __m128i folded = folded16(loadReversed(first.data()), first.data() + kFoldBytes);
    for (std::size_t at = firstBytes; at < bytes.size(); at += kFoldBytes) folded = folded16(folded, bytes.data() + at);

    constexpr std::uint64_t kLow32 = 0xFFFF'FFFF;
    const auto high64 = static_cast<std::uint64_t>(_mm_extract_epi64(folded, 1));
    const auto low64 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(folded));
    const __m128i below80 = _mm_xor_si128(product(high64, kX64), _mm_cvtsi64_si128(static_cast<long long>(low64)));
    const std::uint64_t below64 = lowOf(static_cast<std::uint64_t>(_mm_extract_epi64(below80, 1)), kX64) ^
                                  static_cast<std::uint64_t>(_mm_cvtsi128_si64(below80));
    const std::uint64_t below48 = lowOf(below64 >> 32, kX32) ^ (below64 & kLow32);
    const std::uint64_t below32 = lowOf(below48 >> 32, kX32) ^ (below48 & kLow32);
    const std::uint64_t remainder = timesX16(below32 >> 16) ^ (below32 & 0xFFFF);
    return static_cast<std::uint16_t>(timesX16(remainder));
}

bool canFold() noexcept {
    static const bool can =
        __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
    return can;
}
#endif

} // namespace

ZV_SESSION_ROUND_CODE std::uint16_t zv_llc_check(ByteView bytes, [[maybe_unused]] bool plainly) noexcept {
#if defined(__x86_64__)
    if (!plainly && bytes.size() >= 2 && canFold()) return checkByFolding(bytes);
#endif
    return checkByTables(bytes, 0xFFFF);
}

namespace {

/// Most significant bit first, into bytes reserved for exactly the bits that will be put: the bits stay in a register
/// of 64, and each whole eight bytes go to memory with one store.
class BitWriter {
public:
    explicit BitWriter(ByteSpan bytes) noexcept : next_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    /// At most 32 bits, and `value` has no others set. The register's bits above those pending are left as they are:
    /// each store shifts them out.
    void put(std::uint32_t value, unsigned count) noexcept {
        const unsigned total = pendingBits_ + count;
        if (total < kWordBits) {
            pending_ = pending_ << count | value;
            pendingBits_ = total;
            return;
        }
        // The register is full with the value's first bits; the value's last `total - 64` bits stay pending. With a
        // count of at most 32 and a total of at least 64, 32 bits or more were pending, so the shift is below 64.
        const unsigned room = kWordBits - pendingBits_;
        pendingBits_ = total - kWordBits;
        const std::uint64_t word = byteSwapped(pending_ << room | std::uint64_t{value} >> pendingBits_);
        pending_ = value;
        if (end_ - next_ < kWordBytes) return;
        std::memcpy(next_, &word, kWordBytes);
        next_ += kWordBytes;
    }

    void putZeros(std::uint32_t count) noexcept {
        for (; count > kLongestPut; count -= kLongestPut) put(0, kLongestPut);
        put(0, count);
    }

    /// Fills the last byte with zeros.
    void finish() noexcept {
        put(0, -pendingBits_ % 8);
        for (; pendingBits_ > 0 && next_ < end_; pendingBits_ -= 8)
            *next_++ = static_cast<std::uint8_t>(pending_ >> (pendingBits_ - 8));
    }

    static constexpr unsigned kLongestPut = 32;

private:
    static constexpr unsigned kWordBits = 64;
    static constexpr std::ptrdiff_t kWordBytes = kWordBits / 8;

    std::uint8_t* next_;
    std::uint8_t* end_;
    std::uint64_t pending_ = 0;
    unsigned pendingBits_ = 0;
};

bool sameBits(float left, float right) noexcept {
    return std::bit_cast<std::uint32_t>(left) == std::bit_cast<std::uint32_t>(right);
}

[[gnu::always_inline]] inline bool sidesAreIdentical(FrameView frames) noexcept {
    for (std::size_t at = 0; at < frames.size(); at += kStereo) {
        if (!sameBits(frames[at], frames[at + 1])) return false;
    }
    return true;
}

/// Writes one side's integers where they are coded from, and says whether every sample comes back from its
/// integer bit for bit, which -0.0 does not. Every sample is looked at, with no branch, so that several go at a step.
[[gnu::always_inline]] inline bool toIntegers(FrameView frames, std::size_t side, Residuals& samples) noexcept {
    std::int32_t* integers = samples.begin();
    bool exact = true;
    for (std::size_t i = 0; i < kBlockFrames; ++i) {
        const float sample = frames[i * kStereo + side];
        const float scaled = sample * kFullScale;
        const bool inRange = scaled >= -kFullScale && scaled <= kFullScale - 1;
        integers[i] = static_cast<std::int32_t>(inRange ? scaled : 0);
        exact &= inRange && sameBits(static_cast<float>(integers[i]) / kFullScale, sample);
    }
    return exact;
}

/// How one channel of a block is written.
struct ChannelCoding {
    unsigned order = kVerbatimOrder;
    unsigned riceParameter = 0;
    std::uint64_t bits = kBlockFrames * kSampleBits;
};

[[gnu::always_inline]] inline std::uint32_t zigzag(std::int32_t residual) noexcept {
    return (static_cast<std::uint32_t>(residual) << 1) ^ static_cast<std::uint32_t>(residual >> 31);
}

/// Eight samples or codes side by side, as one register of 256 bits or two of 128, whichever the processor has.
constexpr std::size_t kLanes = 8;
using Lanes = std::uint32_t __attribute__((vector_size(kLanes * sizeof(std::uint32_t))));
using SignedLanes = std::int32_t __attribute__((vector_size(kLanes * sizeof(std::int32_t))));
using WideLanes = std::uint64_t __attribute__((vector_size(kLanes * sizeof(std::uint64_t))));
static_assert(kBlockFrames % kLanes == 0);

/// The residual of one order is the difference of the residuals of the order below. The first samples have too few
/// predecessors and keep the residual that they have. Writes the residuals and their codes. No residual of order 4
/// or below leaves 28 bits, so no difference overflows.
[[gnu::always_inline]] inline void raiseToOrder(const Residuals& lower, unsigned order, Residuals& raised,
                                                Codes& codes) noexcept {
    const std::int32_t* from = lower.begin();
    std::int32_t* to = raised.begin();
    // The vectors are copied in and out, as they need not lie at multiples of their size; no function takes or
    // gives one, whose registers would depend on the processor.
    for (std::size_t i = 0; i < kBlockFrames; i += kLanes) {
        SignedLanes now;
        SignedLanes before;
        std::memcpy(&now, from + i, sizeof now);
        std::memcpy(&before, from + i - 1, sizeof before);
        const SignedLanes residuals = now - before;
        const Lanes zigzagged = reinterpret_cast<Lanes>(residuals) << 1 ^ reinterpret_cast<Lanes>(residuals >> 31);
        std::memcpy(to + i, &residuals, sizeof residuals);
        std::memcpy(codes.data() + i, &zigzagged, sizeof zigzagged);
    }
    for (std::size_t i = 1; i < order; ++i) {
        to[i] = from[i];
        codes[i] = zigzag(to[i]);
    }
}

/// The sum of every code shifted right by `shift`. A residual of order 4 or below is at most 16 times a 24-bit
/// sample, so no code is above 2^28 and eight of them add up within 32 bits: the sums go in eight lanes of 32 bits,
/// eight codes to a lane, before they join the whole in lanes of 64.
[[gnu::always_inline]] inline std::uint64_t sumOf(const Codes& codes, unsigned shift) noexcept {
    constexpr std::size_t kCodesPerLane = 8;
    static_assert(kBlockFrames % (kLanes * kCodesPerLane) == 0);
    static_assert(kCodesPerLane * (std::uint64_t{1} << (kSampleBits + kHighestOrder)) <= UINT32_MAX);
    WideLanes whole{};
    for (std::size_t chunk = 0; chunk < kBlockFrames; chunk += kLanes * kCodesPerLane) {
        Lanes lanes{};
        for (std::size_t step = 0; step < kCodesPerLane; ++step) {
            Lanes some;
            std::memcpy(&some, codes.data() + chunk + step * kLanes, sizeof some);
            lanes += some >> shift;
        }
        whole += __builtin_convertvector(lanes, WideLanes);
    }
    std::uint64_t sum = 0;
    for (std::size_t lane = 0; lane < kLanes; ++lane) sum += whole[lane];
    return sum;
}

/// No Rice parameter codes the block in fewer bits. A code u takes m + 1 + floor(u / 2^m) bits, and
/// floor(u / 2^m) >= (u + 1) / 2^m - 1, so with S the sum of the codes and T = S + 128, no parameter m takes fewer
/// than 128 m + floor(T / 2^m) bits. That bound falls while floor(T / 2^m) > 256 and rises after (each step saves
/// ceil(floor(T / 2^m) / 2) bits for 128 more), so it is least at the first m with T < 257 * 2^m.
[[gnu::always_inline]] inline std::uint64_t fewestBits(std::uint64_t codeSum) noexcept {
    const std::uint64_t above = codeSum + kBlockFrames;
    const unsigned parameter =
        std::min<unsigned>(std::bit_width(above / (2 * kBlockFrames + 1)), kLargestRiceParameter);
    return kBlockFrames * parameter + (above >> parameter);
}

/// The sums of a parameter and of its neighbours, which is as far as the walk downhill mostly goes.
struct NearbySums {
    static constexpr unsigned kCount = 3;
    unsigned lowest = 0;
    std::array<std::uint64_t, kCount> sums{};
};

[[gnu::always_inline]] inline std::uint64_t costOf(const Codes& codes, const NearbySums& nearby,
                                                   unsigned parameter) noexcept {
    const bool isNearby = parameter >= nearby.lowest && parameter < nearby.lowest + NearbySums::kCount;
    return kBlockFrames * (parameter + 1) +
           (isNearby ? nearby.sums[parameter - nearby.lowest] : sumOf(codes, parameter));
}

/// Starts at the parameter that the mean suggests and walks downhill. The sums of the parameter and of its
/// neighbours are taken before it starts.
[[gnu::always_inline]] inline ChannelCoding riceCoding(const Codes& codes, unsigned order,
                                                       std::uint64_t codeSum) noexcept {
    const std::uint64_t halfMean = codeSum / (2 * kBlockFrames);
    const unsigned start = std::min<unsigned>(std::bit_width(halfMean), kLargestRiceParameter);

    NearbySums nearby{.lowest = start > 0 ? start - 1 : 0};
    for (unsigned k = 0; k < NearbySums::kCount; ++k) {
        const unsigned parameter = nearby.lowest + k;
        nearby.sums[k] = parameter == 0 ? codeSum : sumOf(codes, parameter);
    }

    ChannelCoding coding{.order = order, .riceParameter = start, .bits = costOf(codes, nearby, start)};
    while (coding.riceParameter > 0) {
        const std::uint64_t bits = costOf(codes, nearby, coding.riceParameter - 1);
        if (bits >= coding.bits) break;
        --coding.riceParameter;
        coding.bits = bits;
    }
    while (coding.riceParameter < kLargestRiceParameter) {
        const std::uint64_t bits = costOf(codes, nearby, coding.riceParameter + 1);
        if (bits >= coding.bits) break;
        ++coding.riceParameter;
        coding.bits = bits;
    }
    return coding;
}

/// A channel of a block with how it is written and the codes that it writes.
struct CodedChannel {
    ChannelCoding coding;
    Codes* codes = nullptr;
};

/// Tries every order against the samples written verbatim and keeps the codes of the best, which are written as
/// they are. The samples are raised order by order into two sets of residuals in turn. Each candidate's codes are
/// made in `spare`, and a better candidate's codes and the channel's change places. An order that no Rice
/// parameter could make cheaper than the best so far is not searched.
[[gnu::always_inline]] inline void code(Residuals& samples, CodedChannel& channel, Codes*& spare) noexcept {
    channel.coding = {};
    std::transform(samples.begin(), samples.begin() + kBlockFrames, channel.codes->begin(),
                   [](std::int32_t sample) { return static_cast<std::uint32_t>(sample) % (1U << kSampleBits); });
    samples.values[Residuals::kLead - 1] = 0;
    Residuals raised;
    raised.values[Residuals::kLead - 1] = 0;
    const std::array<Residuals*, 2> residuals{&samples, &raised};
    for (unsigned order = 0; order <= kHighestOrder; ++order) {
        Codes& candidate = *spare;
        if (order == 0) {
            std::transform(samples.begin(), samples.begin() + kBlockFrames, candidate.begin(), zigzag);
        } else {
            raiseToOrder(*residuals[(order + 1) % 2], order, *residuals[order % 2], candidate);
        }
        const std::uint64_t codeSum = sumOf(candidate, 0);
        if (fewestBits(codeSum) >= channel.coding.bits) continue;
        if (const ChannelCoding coding = riceCoding(candidate, order, codeSum); coding.bits < channel.coding.bits) {
            channel.coding = coding;
            std::swap(channel.codes, spare);
        }
    }
}

/// A Rice code's zeros, stop bit and low bits go as one when they fit one put. Each code's length and bits are worked
/// out first, side by side. The first codes of a block, whose residuals are of the lower orders and begin with the
/// first sample itself, are often too long for one put; when every code after them fits one, those go one after the
/// other with no other test.
[[gnu::always_inline]] inline void writeCodes(BitWriter& bits, const CodedChannel& channel) noexcept {
    if (channel.coding.order == kVerbatimOrder) {
        for (const std::uint32_t code : *channel.codes) bits.put(code, kSampleBits);
        return;
    }
    const unsigned parameter = channel.coding.riceParameter;
    const std::uint32_t stopBit = 1U << parameter;
    constexpr std::size_t kFirstCodes = kHighestOrder;
    alignas(32) Codes lengths;
    alignas(32) Codes tails;
    std::uint32_t longest = 0;
    for (std::size_t i = 0; i < kBlockFrames; ++i) {
        const std::uint32_t code = (*channel.codes)[i];
        lengths[i] = (code >> parameter) + parameter + 1;
        tails[i] = stopBit | (code & (stopBit - 1));
        longest = std::max(longest, i < kFirstCodes ? 0 : lengths[i]);
    }
    const auto put = [&](std::size_t i) __attribute__((always_inline)) {
        if (lengths[i] <= BitWriter::kLongestPut) {
            bits.put(tails[i], lengths[i]);
        } else {
            bits.putZeros(lengths[i] - parameter - 1);
            bits.put(tails[i], parameter + 1);
        }
    };
    for (std::size_t i = 0; i < kFirstCodes; ++i) put(i);
    if (longest <= BitWriter::kLongestPut) {
        for (std::size_t i = kFirstCodes; i < kBlockFrames; ++i) bits.put(tails[i], lengths[i]);
    } else {
        for (std::size_t i = kFirstCodes; i < kBlockFrames; ++i) put(i);
    }
}

[[gnu::always_inline]] inline void writeIntegers(ByteWriter& block, Mode mode,
                                                 std::span<const CodedChannel> channels) noexcept {
    block.u8(static_cast<std::uint8_t>(mode));
    for (const CodedChannel& channel : channels) {
        block.u8(static_cast<std::uint8_t>(channel.coding.order << kOrderShift | channel.coding.riceParameter));
    }
    // Each channel's coding counted its bits exactly.
    std::uint64_t bitCount = 0;
    for (const CodedChannel& channel : channels) bitCount += channel.coding.bits;
    BitWriter bits(block.reserve((bitCount + 7) / 8));
    for (const CodedChannel& channel : channels) writeCodes(bits, channel);
    bits.finish();
}

/// Codes one block, of which only the first `realFrames` are not padding, and appends its check bytes.
[[gnu::always_inline]] inline void enc_blk(FrameView frames, std::size_t realFrames, bool monoAllowed,
                                           ByteWriter& block) noexcept {
    const bool isMono = sidesAreIdentical(frames);
    std::array<Residuals, kStereo> integers;
    std::array<CodedChannel, kStereo> channels;
    // Each channel's codes and one more set for the candidate being tried, which a channel done leaves to the next.
    std::array<Codes, kStereo + 1> codes;
    Codes* spare = &codes[kStereo];
    const bool leftIsExact = toIntegers(frames, 0, integers[0]);
    std::size_t channelCount = 0;
    if (leftIsExact && isMono) {
        channelCount = 1;
    } else if (leftIsExact && toIntegers(frames, 1, integers[1])) {
        channelCount = 2;
    }
    if (channelCount > 0) {
        for (std::size_t channel = 0; channel < channelCount; ++channel) {
            channels[channel].codes = &codes[channel];
            code(integers[channel], channels[channel], spare);
        }
        writeIntegers(block, channelCount == 1 ? Mode::integerMono : Mode::integerStereo,
                      std::span(channels).first(channelCount));
    } else if (isMono && monoAllowed) {
        block.u8(static_cast<std::uint8_t>(Mode::rawMono));
        for (std::size_t i = 0; i < realFrames; ++i) block.f32(frames[i * kStereo]);
    } else {
        block.u8(static_cast<std::uint8_t>(Mode::rawStereo)).bytes(asBytes(frames));
    }
    block.writeBigEndian(zv_llc_check(block.written()));
}

/// The coding of one block. Each way is the same code; the builds' processors differ in how many samples their
/// vectors hold.
using BlockCoder = void(FrameView frames, std::size_t realFrames, bool monoAllowed, ByteWriter& block) noexcept;

ZV_SESSION_ROUND_CODE void encodeBlockPlainly(FrameView frames, std::size_t realFrames, bool monoAllowed,
                                              ByteWriter& block) noexcept {
    enc_blk(frames, realFrames, monoAllowed, block);
}

#if defined(__x86_64__)
/// The same coding for processors with 256-bit integer vectors, whose loops go eight samples at a step. Every
/// integer that it computes is the same, so the bytes are.
ZV_SESSION_ROUND_CODE [[gnu::target("avx2,bmi2")]] void
encodeBlockWidely(FrameView frames, std::size_t realFrames, bool monoAllowed, ByteWriter& block) noexcept {
    enc_blk(frames, realFrames, monoAllowed, block);
}

bool canWiden() noexcept {
    static const bool can = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    return can;
}
#endif

/// A whole block is read where it lies. A short last block is completed in `padded` by repeating its last frame.
FrameView completed(std::span<const float> samples, Frames& padded) noexcept {
    if (samples.size() == padded.size()) return FrameView(samples.data(), padded.size());
    std::ranges::copy(samples, padded.begin());
    for (std::size_t at = samples.size(); at < padded.size(); ++at) padded[at] = padded[at - kStereo];
    return padded;
}

} // namespace

ZV_SESSION_ROUND_CODE std::size_t zv_llc_take_enc_m(std::span<const float> samples, ByteSpan out, bool monoAllowed,
                                                    [[maybe_unused]] bool plainly) noexcept {
    const std::size_t frames = samples.size() / kStereo;
    if (frames > kMaxAudioFrames) return 0;
    BlockCoder* encodeBlock = &encodeBlockPlainly;
#if defined(__x86_64__)
    if (!plainly && canWiden()) encodeBlock = &encodeBlockWidely;
#endif
    ByteWriter take(out);
    for (std::size_t first = 0; first < frames; first += kBlockFrames) {
        const std::size_t realFrames = std::min(kBlockFrames, frames - first);
        // The block is coded where it goes, after its length, which is known once it is whole.
        const ByteSpan length = take.reserve(sizeof(std::uint16_t));
        if (length.empty()) return 0;
        ByteWriter block(out.subspan(take.size()));
        Frames padded;
        encodeBlock(completed(samples.subspan(first * kStereo, realFrames * kStereo), padded), realFrames, monoAllowed,
                    block);
        if (!block.ok()) return 0;
        ByteWriter(length).u16(static_cast<std::uint16_t>(block.size()));
        take.reserve(block.size());
    }
    return take.size();
}

} // namespace zv
