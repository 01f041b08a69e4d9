#pragma once

/// The input half of the audio callback. The take ring gets the card's samples untouched or, while the microphone
/// is closed, exact zeros. The monitor ring gets them with gain and fades, for the headphones and the talkback.

#include "engine/blackbox/take_record.h"
#include "engine/dsp/io_block.h"
#include "engine/meters/meter_group.h"
#include "engine/session/core/fade.h"
#include "engine/util/frame_ring.h"
#include "engine/util/loop_build.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace zv {

struct zv_perf;

namespace core {

/// The input gain, which reaches each new setting in a straight line of 20 ms.
class InputGain {
public:
    /// Any thread. Limited to 20 dB either way.
    void setDb(double decibels) noexcept;
    [[nodiscard]] float db() const noexcept { return targetDb_; }

    /// Before the audio runs: the same without a ramp.
    void startAtDb(double decibels) noexcept;

    // Audio thread.
    void beginBlock(std::uint32_t rate) noexcept;
    float nextGain() noexcept;
    /// The gain that `nextGain` gives for every frame, while it does not ramp.
    [[nodiscard]] std::optional<float> steadyGain() const noexcept {
        return stepsLeft_ == 0 ? std::optional<float>(gain_) : std::nullopt;
    }

private:
    std::atomic<float> targetDb_{0};
    float rampingToDb_ = 0;
    float gain_ = 1;
    float targetGain_ = 1;
    float step_ = 0;
    std::uint32_t stepsLeft_ = 0;
};

/// The stretches of the take that the closed microphone made zeros. The audio callback writes.
struct MuteLog {
    static constexpr std::int64_t kNone = -1;

    SkipEvents finished;
    std::atomic<std::int64_t> openSince{kNone}; ///< A card frame.
    std::atomic<std::uint64_t> frames{0};
};

struct Capture {
    zv_fring monitorRing;
    InputGain gain;
    Fade microphone;
    MeterGroup* meters = nullptr;
    /// That of the loops over a block while the gains rest (`loop_build.h`).
    LoopBuild build = widestLoopBuild();

    std::atomic<bool> stereo{false};
    MuteLog mutes;
    std::atomic<std::uint64_t> zeroRunFrames{0}; ///< For how long the card has given nothing but zeros.
    std::atomic<std::uint64_t> skippedFrames{0}; ///< Card time that never reached the callback.
};

void captureBlock(zv_perf& perf, const IoBlock& block) noexcept;

} // namespace core

/// Any thread.
void zv_perf_set_in_gain_db(zv_perf& perf, double decibels);
[[nodiscard]] float zv_perf_in_gain_db(const zv_perf& perf);
/// Before the audio runs.
void zv_perf_in_gain_start(zv_perf& perf, double decibels);

} // namespace zv
