#pragma once

/// The click-dictionary block of a MINUS: when stored click sounds play, and a piece of one such sound.

#include "engine/util/bytes.h"

#include <array>
#include <cstdint>
#include <optional>

namespace zv {

inline constexpr std::size_t kMinClickBlockBytes = 8;
inline constexpr std::size_t kMaxClickBlockBytes = 163;
inline constexpr std::size_t kMaxClickEvents = 4;

struct zv_ckz_block {
    struct Event {
        std::uint8_t slot = 0;
        std::int32_t offsetFrames = 0; ///< From the audio frame's first sample; may be negative.
    };
    struct Piece {
        std::uint8_t slot = 0;
        std::uint16_t soundSamples = 0;
        std::uint16_t firstSample = 0;
        ByteView samples; ///< 16 bits each; borrowed from the block.
    };

    std::uint32_t dictionary = 0;
    std::size_t eventCount = 0;
    std::array<Event, kMaxClickEvents> events{};
    std::optional<Piece> piece;
};

/// Checks the syntax only; the limits of slots and sounds are the click decoder's. Returns 0 or -1.
int zv_ckz_parse(ByteView bytes, zv_ckz_block& block) noexcept;

/// Returns the block's length, or 0 when it does not fit.
std::size_t zv_ckz_write(ByteSpan out, const zv_ckz_block& block) noexcept;

/// The block for the part of its audio frame that starts at `firstFrame`: every event, shifted, and the
/// piece only in the first part. Returns its length, or 0 when the block is invalid.
std::size_t zv_ckz_sub(ByteView bytes, std::uint32_t firstFrame, ByteSpan out) noexcept;

/// The length that the last two bytes give for a block that ends `bytes`; 0 when no block can have it.
std::size_t trailingClickBlockBytes(ByteView bytes) noexcept;

} // namespace zv
