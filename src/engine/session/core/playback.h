#pragma once

/// The output half of the audio callback: the backing track where the anchor puts it, gaps filled from memory,
/// and then the headphone mix on top.

#include "engine/dsp/headphone_mix.h"
#include "engine/dsp/io_block.h"
#include "engine/session/core/fade.h"
#include "engine/session/core/minus_gap_log.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

namespace zv {

struct zv_perf;

namespace core {

struct Playback {
    Fade music;
    Fade ownVoice;
    std::atomic<bool> hearsOwnVoice{true};
    std::atomic<bool> producerSendsClick{false};

    /// Where the simulated card wants a copy of the played backing track, without the mix; else empty.
    std::span<float> loopOutput;
    bool loopIsRaw = false; ///< Copy it as received, before the memory and the music level.

    MinusGapLog gaps;
    std::atomic<std::uint64_t> underrunFrames{0};
    std::atomic<std::uint64_t> underrunEvents{0};

    std::array<std::uint8_t, 18432> missing{}; ///< For the memory: a block and its look-ahead.
    std::array<float, kMaxMixFrames> voiceLeft{};
    std::array<float, kMaxMixFrames> voiceRight{};
    std::array<float, kMaxMixFrames> click{};
};

void playBlock(zv_perf& perf, const IoBlock& block) noexcept;

} // namespace core

/// Any thread: whether the performer hears the own input in the headphones.
void zv_perf_set_ear(zv_perf& perf, bool on);
[[nodiscard]] bool zv_perf_ear(const zv_perf& perf);
/// Before the audio runs: the same without a fade.
void zv_perf_ear_start(zv_perf& perf, bool on);

} // namespace zv
