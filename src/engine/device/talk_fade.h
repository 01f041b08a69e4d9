#pragma once

#include "engine/device/talk_callbacks.h"

#include <cstdint>
#include <span>

namespace zv {

/// Softens the edges of the producer's voice, which starts and stops wherever the network cuts it.
struct zv_tkfade {
    float lastSample = 0;
    bool active = false;
    std::uint64_t starts = 0;
    std::uint64_t ends = 0;
};

/// Fades in over the first block with audio, and fills the first without with a slope down to silence.
/// Returns `gotAudio`.
bool zv_tkfade_run(zv_tkfade& fade, bool gotAudio, std::span<float, kTalkBlockSamples> block) noexcept;

} // namespace zv
