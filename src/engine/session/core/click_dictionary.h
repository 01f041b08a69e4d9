#pragma once

#include "engine/util/bytes.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>

namespace zv {

/// Rebuilds the producer's click: it sends each click sound once, piece by piece, and afterwards only says where
/// a sound starts. Network thread only.
struct zv_ckz_dec {
    static constexpr std::size_t kMaxSoundSamples = 4800;

    struct Sound {
        std::size_t length = 0;
        std::array<std::int16_t, kMaxSoundSamples> samples{};
        std::bitset<kMaxSoundSamples> received;
        bool complete = false;
    };

    std::optional<std::uint32_t> dictionary; ///< Nothing until the first block.
    std::array<Sound, 8> sounds{};

    std::uint64_t renderedBlocks = 0;
    std::uint64_t blocksWithoutSound = 0;
    std::uint64_t storedPieces = 0;
    std::uint64_t invalidBlocks = 0;
};

void zv_ckz_dec_init(zv_ckz_dec& decoder) noexcept;

/// Bit i is set when sound i is complete.
std::uint32_t zv_ckz_dec_have(const zv_ckz_dec& decoder) noexcept;

/// Takes the click block of an audio frame. Returns 1 with the frame's click in `out`, 0 when the block has no
/// events, -1 when it is invalid or names a sound that is not complete.
int zv_ckz_dec_tail(zv_ckz_dec& decoder, ByteView block, std::span<std::int16_t> out) noexcept;

} // namespace zv
