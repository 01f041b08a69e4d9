#include "engine/blackbox/sample_hash.h"

#include "engine/util/frame_ring.h"
#include "engine/util/saturate.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zv {
namespace {

using enum SampleRounding;

/// In the order of the hash words.
constexpr std::array<SampleConversion, kMaxBinvConversions> kConversions = {{
    {16, nearestEven},
    {16, towardZero},
    {16, down},
    {24, nearestEven},
    {24, towardZero},
    {24, down},
    {32, nearestEven},
    {32, towardZero},
    {32, down},
    {.isFloat = true},
    {24, through32Bits},
}};

constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
    constexpr std::uint32_t kPolynomial = 0xEDB88320;
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t byte = 0; byte < table.size(); ++byte) {
        std::uint32_t value = byte;
        for (int bit = 0; bit < 8; ++bit) value = (value >> 1) ^ ((value & 1) != 0 ? kPolynomial : 0);
        table[byte] = value;
    }
    return table;
}();

double rounded(SampleRounding rounding, double sample, double scale) {
    constexpr double kScale32 = 0x1p31;
    switch (rounding) {
    case nearestEven: return std::nearbyint(sample * scale);
    case towardZero: return std::trunc(sample * scale);
    case down: return std::floor(sample * scale);
    case through32Bits: return std::floor(saturatingCast<std::int32_t>(sample * kScale32) * scale / kScale32);
    }
    return 0;
}

} // namespace

std::uint32_t zv_crc32(ByteView bytes) {
    std::uint32_t crc = ~0U;
    for (const std::uint8_t byte : bytes) crc = (crc >> 8) ^ kCrcTable[(crc ^ byte) & 0xFF];
    return ~crc;
}

std::int32_t zv_cv_int(int bits, SampleRounding rounding, float sample) {
    if (std::isnan(sample)) return 0;
    const auto scale = static_cast<double>(std::uint64_t{1} << (bits - 1));
    return static_cast<std::int32_t>(std::clamp(rounded(rounding, sample, scale), 1 - scale, scale - 1));
}

void zv_cv_put(ByteWriter& out, const SampleConversion& conversion, float sample) {
    if (conversion.isFloat) {
        out.f32(sample);
        return;
    }
    const std::int32_t value = zv_cv_int(conversion.bits, conversion.rounding, sample);
    for (int shift = 0; shift + 8 <= conversion.bits; shift += 8) out.u8(static_cast<std::uint8_t>(value >> shift));
}

std::array<std::uint32_t, 2 * kMaxBinvConversions> zv_binv_hash(std::span<const float> stereoSamples) {
    std::array<std::uint32_t, 2 * kMaxBinvConversions> hashes{};
    std::vector<std::uint8_t> converted(stereoSamples.size_bytes() / kStereo);
    for (std::size_t word = 0; word < hashes.size(); ++word) {
        ByteWriter writer(converted);
        for (std::size_t i = word % kStereo; i < stereoSamples.size(); i += kStereo)
            zv_cv_put(writer, kConversions[word / kStereo], stereoSamples[i]);
        hashes[word] = zv_crc32(writer.written());
    }
    return hashes;
}

} // namespace zv
