#pragma once

/// Hashes of a stretch of audio in every sample format in which the producer's copy may have been stored.

#include "engine/util/bytes.h"
#include "engine/wire/recovery_frames.h"

#include <array>
#include <cstdint>
#include <span>

namespace zv {

enum class SampleRounding {
    nearestEven,
    towardZero,
    down,
    through32Bits, ///< Truncated to a 32-bit integer first, whose low bits are then dropped.
};

struct SampleConversion {
    int bits = 32;
    SampleRounding rounding = SampleRounding::nearestEven;
    bool isFloat = false;
};

/// The CRC-32 of IEEE 802.3.
[[nodiscard]] std::uint32_t zv_crc32(ByteView bytes);

/// A sample as an integer of `bits` bits, limited to the symmetric range. NaN gives 0.
[[nodiscard]] std::int32_t zv_cv_int(int bits, SampleRounding rounding, float sample);

/// Writes one converted sample, little-endian.
void zv_cv_put(ByteWriter& out, const SampleConversion& conversion, float sample);

/// Word 2k + c is the CRC-32 of channel c in conversion k.
[[nodiscard]] std::array<std::uint32_t, 2 * kMaxBinvConversions> zv_binv_hash(std::span<const float> stereoSamples);

} // namespace zv
