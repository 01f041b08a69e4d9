#pragma once

/// The lossless coding of TAKE blocks (`ZV_CODEC_LLC`); docs/lossless-coding.md has the format.
///
/// A card delivers 24-bit integers as floats. The coder recognises them, predicts each from its predecessors
/// and writes the residuals as Rice codes; anything else travels as raw floats. It keeps no state.

#include "engine/util/bytes.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace zv {

/// Packs 1 to 1,024 interleaved stereo frames. Returns the bytes written, or 0 when they do not fit into `out`
/// (whose bytes are then no take).
/// `monoAllowed` says that the producer knows the raw mono mode. `plainly` takes the way of a processor without
/// 256-bit integer vectors, which the others' bytes are held to.
[[nodiscard]] std::size_t zv_llc_take_enc_m(std::span<const float> samples, ByteSpan out, bool monoAllowed,
                                            bool plainly = false) noexcept;

/// The check that ends each block, CRC-16/CCITT-FALSE. `plainly` takes the way of a processor without carry-less
/// products, which the others' results are held to.
[[nodiscard]] std::uint16_t zv_llc_check(ByteView bytes, bool plainly = false) noexcept;

} // namespace zv
