#pragma once

/// The engine's clock: monotonic ticks. Reading it is safe in the audio callback.

#include "engine/util/saturate.h"

#include <cstdint>

namespace zv {

/// A time or a span of the engine's clock. As a time, 0 means "never".
using Ticks = std::uint64_t;

constexpr double zv_ticks_per_sec() noexcept {
    return 1e9;
}

Ticks zv_now() noexcept;

/// Returns 0, or -1 when a signal cut the sleep short; it is not resumed.
int zv_sleep_ms(double milliseconds) noexcept;

/// Negative spans give 0. Defined here, where every caller inlines them: the card's cycle, the network thread's
/// rounds and the blackbox's turn all convert spans, and a call would take each of them to the page of another's code.
constexpr Ticks ticksFromSeconds(double seconds) noexcept {
    return saturatingCast<Ticks>(seconds * zv_ticks_per_sec());
}

constexpr Ticks ticksFromMs(double milliseconds) noexcept {
    return saturatingCast<Ticks>(milliseconds * (zv_ticks_per_sec() / 1e3));
}

constexpr double ticksToSeconds(Ticks ticks) noexcept {
    return static_cast<double>(ticks) / zv_ticks_per_sec();
}

constexpr double ticksToMs(Ticks ticks) noexcept {
    return static_cast<double>(ticks) / (zv_ticks_per_sec() / 1e3);
}

constexpr std::uint64_t ticksToMicroseconds(Ticks ticks) noexcept {
    return ticks / static_cast<Ticks>(zv_ticks_per_sec() / 1e6);
}

/// From `since` to `now`; 0 when another thread stamped `since` after `now` was read.
constexpr Ticks ticksSince(Ticks since, Ticks now) noexcept {
    return now > since ? now - since : 0;
}

} // namespace zv
