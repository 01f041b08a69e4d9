#pragma once

#include "engine/dsp/effects/delay_line.h"
#include "engine/dsp/effects/quad.h"
#include "engine/dsp/effects/smoothing.h"
#include "engine/util/loop_build.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zv::dsp {

inline constexpr std::size_t kReverbLines = 8;
inline constexpr std::size_t kReverbDiffusers = 4;

/// The shape of a space.
struct ReverbType {
    std::array<double, kReverbLines> lineMs;
    std::array<double, kReverbDiffusers> diffuserMs;
    float earlyLevel;
    double dampingFactor;
};

inline constexpr ReverbType kRoom{{31.7, 37.3, 41.9, 47.3, 53.1, 59.7, 67.1, 73.9}, {4.77, 3.59, 12.73, 9.31}, 0, 1};
inline constexpr ReverbType kHall{
    {47.3, 56.1, 63.7, 71.9, 80.3, 90.1, 101.9, 113.3}, {6.67, 5.03, 17.81, 13.03}, 0.35F, 0.85};

/// The late reverberation: four all-passes that diffuse the input, then eight damped delay lines
/// that feed each other through a Householder matrix.
class ReverbTank {
public:
    struct Decay {
        double seconds = 0; ///< To fall by 60 dB.
        double dampingHz = 0;
    };

    /// Has room for either type. `build` is that of `run`'s loops.
    explicit ReverbTank(double rate, LoopBuild build = widestLoopBuild());

    /// Empties the tank and makes it a space of this type.
    void rvs_cfg(const ReverbType& type, const Decay& decay) noexcept;
    void glideTo(const Decay& decay, const Block& block) noexcept;

    Stereo step(float input) noexcept;
    /// Adds what `step` gives for each sample of `input` in turn to `output`, as `step(input[i]) + output[i]`, bit
    /// for bit. `output` is as long as `input`. The input is diffused where it lies, which leaves it changed: the
    /// caller's copy of it is the tank's scratch.
    void run(std::span<float> input, std::span<Stereo> output) noexcept;
    void endBlock() noexcept;

    /// Nothing rings in it: a step of 0 would give 0, and leave every line as it is.
    [[nodiscard]] bool isSilent() const noexcept;

    [[nodiscard]] const ReverbType& type() const noexcept { return *type_; }

private:
    /// Eight lines of any length within their room, each a ring in one shared buffer. The state of the lines lies
    /// in arrays, one entry a line, so that a step works all eight side by side.
    struct Lines {
        std::vector<float> samples;
        std::array<std::uint32_t, kReverbLines> start{}; ///< Where each line's room begins in `samples`.
        std::array<std::uint32_t, kReverbLines> length{};
        std::array<std::uint32_t, kReverbLines> next{};
        std::array<std::uint32_t, kReverbLines> zeroPushes{}; ///< In a row, up to the latest, and at most the length.
        std::array<float, kReverbLines> damped{};
        // A `Glide` a line, taken apart.
        std::array<float, kReverbLines> gain{};
        std::array<float, kReverbLines> gainTarget{};
        std::array<float, kReverbLines> gainDelta{};
    };

    [[nodiscard]] std::size_t lengthOf(double milliseconds) const noexcept;
    [[nodiscard]] float gainOf(std::size_t line, const Decay& decay) const noexcept;
    [[nodiscard]] float dampingOf(const Decay& decay) const noexcept;
    float diffused(float input) noexcept;
    void runPlainly(std::span<float> input, std::span<Stereo> output) noexcept;
    void runWidely(std::span<float> input, std::span<Stereo> output) noexcept;
    /// `run` in either build, inlined into both with all that it calls.
    template <LoopBuild build>
    [[gnu::always_inline]] void runIn(std::span<float> input, std::span<Stereo> output) noexcept;
    /// The lines' part of `run`, for a stretch of the diffused input no longer than any line.
    template <LoopBuild build>
    [[gnu::always_inline]] void runLines(std::span<const float> feed, std::span<Stereo> output) noexcept;
    /// The groups of frames of `runLines`, four and eight at a time: `gainAt(line, frame)` and `dampingAt(frame)`.
    template <typename GainAt, typename DampingAt>
    [[gnu::always_inline]] void runGroupsOfFour(std::span<const float> feed, std::span<Stereo> output,
                                                const std::array<float*, kReverbLines>& rows, GainAt gainAt,
                                                DampingAt dampingAt) noexcept;
    template <typename GainAt, typename DampingAt>
    [[gnu::always_inline]] void runGroupsOfEight(std::span<const float> feed, std::span<Stereo> output,
                                                 const std::array<float*, kReverbLines>& rows, GainAt gainAt,
                                                 DampingAt dampingAt) noexcept;
    /// `runLines` in either build, kept out of `runIn`: laid inline there, the tank took 1,250 instructions more
    /// for a block of 256 frames.
    [[gnu::noinline]] void runLinesPlainly(std::span<const float> feed, std::span<Stereo> output) noexcept;
    [[gnu::noinline]] void runLinesWidely(std::span<const float> feed, std::span<Stereo> output) noexcept;
    template <typename Visit>
    [[gnu::always_inline]] void eachSlot(std::size_t line, std::size_t frames, Visit visit) noexcept;
    [[gnu::always_inline]] void glideGain(std::size_t line, std::span<float> gains, std::size_t frames) noexcept;
    /// For a frame, its lines a float each, or for a group of frames, its lines a vector each: the one arithmetic for
    /// all.
    /// What the Householder matrix takes back from each line: the lines' sum, in line order, times 2/8.
    template <typename Lanes>
    [[gnu::always_inline]] [[nodiscard]] static Lanes
    reflectionOf(const std::array<Lanes, kReverbLines>& damped) noexcept;
    template <typename Lanes>
    [[gnu::always_inline]] [[nodiscard]] static Lanes sideOf(const std::array<Lanes, kReverbLines>& damped,
                                                             std::size_t first) noexcept;

    double rate_;
    LoopBuild build_;
    const ReverbType* type_ = &kRoom;
    std::array<DelayLine, kReverbDiffusers> diffusers_;
    Lines lines_;
    Glide damping_;
};

} // namespace zv::dsp
