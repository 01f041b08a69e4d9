#pragma once

#include "engine/wire/audio_frames.h"

#include <array>
#include <bitset>
#include <cstdint>

namespace zv {

/// Joins the parts of packed blocks that were too large for one datagram, in any order and with duplicates.
struct zv_pjoin {
    struct Slot {
        bool inUse = false;
        FrameType type{};
        zv_audio_msg head; ///< What the first part said about the block.
        std::uint64_t lastTouch = 0;
        std::size_t receivedBytes = 0;
        std::bitset<kMaxPackedBlockBytes> received;
        std::array<std::uint8_t, kMaxPackedBlockBytes> data{};
    };

    std::array<Slot, 4> slots;
    std::uint64_t partsStored = 0;
    std::uint64_t partsRefused = 0;
};

/// Returns 1 with a `whole` block (valid until the next call), 0 when more parts are needed, -1 when the part
/// is refused. A refused part disturbs no other block; a fifth block displaces the one touched longest ago.
int zv_pjoin_add(zv_pjoin& joiner, FrameType type, const zv_audio_msg& part, zv_audio_msg& whole) noexcept;

} // namespace zv
