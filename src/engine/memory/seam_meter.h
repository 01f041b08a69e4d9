#pragma once

#include "engine/memory/units.h"

#include <cmath>
#include <utility>

namespace zv::memory {

/// For the log: how large the output's steps are on the way into and out of memory, compared with those of the
/// music itself. A ratio near 1 is a seam without a click; -1 is not measured. Audio thread.
class SeamMeter {
public:
    SeamMeter(std::int64_t xf, std::int64_t peakWindow) : xf_(xf), peakWindow_(peakWindow) {}

    void beginEntry() noexcept {
        phase_ = Phase::entry;
        entry_ = {.music = std::max(windowPeak_, lastWindowPeak_)};
        exit_ = {};
        entryFramesLeft_ = xf_;
        hasMemory_ = filling_ = false;
    }

    void beginExit() noexcept { phase_ = Phase::exit; }

    /// The live track is back: its first window tells how large its own steps are.
    void beginAftermath() noexcept {
        phase_ = Phase::aftermath;
        aftermathFramesLeft_ = peakWindow_;
    }

    void stop() noexcept { phase_ = Phase::idle; }

    /// Before `seeOutput` of the same frame.
    void seeMemory(Frame frame, bool filled) noexcept {
        const float step = stepBetween(std::exchange(lastMemory_, frame), frame);
        filling_ = filling_ || filled;
        if (!std::exchange(hasMemory_, true)) return;
        if (phase_ == Phase::entry) raise(entry_.music, step);
        if (phase_ == Phase::exit) raise(exit_.music, step);
    }

    /// Returns true at the frame that completes the aftermath.
    bool seeOutput(Frame frame) noexcept {
        const float step = stepBetween(std::exchange(lastOutput_, frame), frame);
        raise(windowPeak_, step);
        if (++windowFrames_ == peakWindow_) {
            lastWindowPeak_ = std::exchange(windowPeak_, 0);
            windowFrames_ = 0;
        }
        switch (phase_) {
        case Phase::idle: return false;
        case Phase::entry:
            raise(entry_.output, step);
            if (filling_ && --entryFramesLeft_ == 0) phase_ = Phase::idle;
            return false;
        case Phase::exit: raise(exit_.output, step); return false;
        case Phase::aftermath: raise(exit_.music, step); return --aftermathFramesLeft_ == 0;
        }
        return false;
    }

    [[nodiscard]] float entryRatio() const noexcept { return entry_.ratio(); }
    [[nodiscard]] float exitRatio() const noexcept { return exit_.ratio(); }

private:
    enum class Phase { idle, entry, exit, aftermath };

    struct LargestSteps {
        float output = 0;
        float music = 0;

        [[nodiscard]] float ratio() const noexcept { return music > 1e-9F ? output / music : -1; }
    };

    static void raise(float& largest, float step) noexcept { largest = std::max(largest, step); }

    static float stepBetween(Frame before, Frame after) noexcept {
        return std::max(std::abs(after.left - before.left), std::abs(after.right - before.right));
    }

    std::int64_t xf_;
    std::int64_t peakWindow_;
    Phase phase_ = Phase::idle;
    LargestSteps entry_;
    LargestSteps exit_;
    std::int64_t entryFramesLeft_ = 0;
    std::int64_t aftermathFramesLeft_ = 0;
    bool hasMemory_ = false;
    bool filling_ = false;

    Frame lastOutput_;
    Frame lastMemory_;
    float windowPeak_ = 0;
    float lastWindowPeak_ = 0;
    std::int64_t windowFrames_ = 0;
};

} // namespace zv::memory
