#pragma once

#include "engine/util/clock.h"

#include <cstdint>
#include <functional>
#include <span>

namespace zv {

/// One block of audio on its way between a card and the session core. Samples are interleaved stereo.
struct IoBlock {
    Ticks hostTime = 0; ///< When the first output frame plays; 0 when unknown.
    std::uint32_t frames = 0;
    std::span<float> output;      ///< To be overwritten; empty when nothing plays.
    std::span<const float> input; ///< Empty when nothing is captured.
    double outputTime = 0;        ///< Frame position of the first output frame.
    double inputTime = 0;         ///< Frame position of the first input frame, on the same timeline.
};

/// Runs on the audio thread: it must not lock, allocate or log.
using IoCallback = std::function<void(const IoBlock&)>;

} // namespace zv
