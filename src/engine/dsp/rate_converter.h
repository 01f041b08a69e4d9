#pragma once

/// Runs the session core at the project's rate on a card that cannot run at it.
///
/// Both filters have zero phase and work on absolute positions: card frame c is project position c * P / A,
/// so a take's tags stay exactly where they belong.

#include "engine/dsp/io_block.h"

#include <cstdint>
#include <memory>
#include <span>

namespace zv {

struct zv_rsx;
void zv_rsx_free(zv_rsx* pair) noexcept;

struct zv_rsx_deleter {
    void operator()(zv_rsx* pair) const noexcept { zv_rsx_free(pair); }
};
using zv_rsx_ptr = std::unique_ptr<zv_rsx, zv_rsx_deleter>;

struct zv_rsx_statistics {
    std::uint64_t discontinuities = 0;
    std::uint64_t framesWithoutInput = 0; ///< Project frames.
    std::uint64_t framesWithoutOutput = 0;
    std::uint64_t calls = 0;
    std::uint32_t captureHalfLength = 0; ///< How many frames each filter looks ahead.
    std::uint32_t playbackHalfLength = 0;
};

/// 0 to 3 for 44.1, 48, 88.2 and 96 kHz; -1 for any other rate.
[[nodiscard]] int zv_rsx_code(std::uint32_t rate) noexcept;
[[nodiscard]] bool zv_rsx_pair_ok(std::uint32_t cardRate, std::uint32_t projectRate) noexcept;

/// The card's calibration offset in project frames.
[[nodiscard]] std::int32_t zv_rsx_C(std::int32_t cardFrames, std::uint32_t cardRate,
                                    std::uint32_t projectRate) noexcept;

/// Null for a pair that is not supported, a capacity of 0, or when memory is short.
/// With `loop`, the simulated card's loop output is converted along with the mix.
[[nodiscard]] zv_rsx_ptr zv_rsx_new(std::uint32_t cardRate, std::uint32_t projectRate, std::uint32_t blockCapacity,
                                    bool loop, double ticksPerSecond) noexcept;

/// Only while the audio is not running.
[[nodiscard]] zv_rsx_statistics zv_rsx_stats(const zv_rsx& pair) noexcept;

/// Where the session core writes its loop output: 1,024 stereo frames.
[[nodiscard]] std::span<float> zv_rsx_dry_sess(zv_rsx& pair) noexcept;

/// Audio thread. Converts one block of the card, calling `session` as often as needed with up to 1,024 frames.
/// `loopOutput` is as long as the card's block, or empty.
void zv_rsx_io(zv_rsx& pair, const IoCallback& session, const IoBlock& card, std::span<float> loopOutput = {}) noexcept;

} // namespace zv
