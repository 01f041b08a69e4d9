#pragma once

#include "engine/dsp/effects/biquad.h"
#include "engine/dsp/effects/delay_line.h"
#include "engine/dsp/effects/smoothing.h"
#include "engine/util/loop_build.h"

#include <cstdint>
#include <optional>
#include <span>

namespace zv::dsp {

/// An echo in time with the song, with a filtered feedback and an optional ping-pong.
/// A change of tempo glides; a change of note value crossfades, since a glide that far would be heard as pitch.
class TempoDelay {
public:
    /// `build` is that of the loops over a stretch.
    explicit TempoDelay(double rate, LoopBuild build = widestLoopBuild());

    /// A tempo of 0 is unknown. `echo` is as long as `send`. True when the delay rests in silence, which gives +0 in
    /// every sample of the echo; an echo that holds that already (`echoHoldsSilence`) is then left untouched. False
    /// says nothing of the echo. A send known to be silent (`sendIsSilent`) is not looked at while the delay rests.
    bool process(const Block& block, std::uint32_t tempoMilliBpm, std::span<const float> send, std::span<Stereo> echo,
                 bool echoHoldsSilence = false, bool sendIsSilent = false) noexcept;

private:
    /// A read position that follows the tempo.
    struct Tap {
        int type = 0; ///< The position of "dl_type".
        double target = 0;
        double samples = 0;
    };

    void beginBlock(const Block& block, std::uint32_t tempoMilliBpm) noexcept;
    [[nodiscard]] double delaySamples(int type, std::uint32_t tempoMilliBpm) const noexcept;
    Stereo step(float input, float levelStep) noexcept;
    /// Whether the ramps and the tap stay where they are for the whole block.
    [[nodiscard]] bool restsThroughBlock() const noexcept;
    void stepResting(std::span<const float> send, std::span<Stereo> echo) noexcept;
    void stepFirstLine(DelayLine::Age age, float pingPong, float feedback, std::span<const float> send,
                       std::span<Stereo> echo) noexcept;
    void stepFirstLinePlainly(DelayLine::Age age, float pingPong, float feedback, std::span<const float> send,
                              std::span<Stereo> echo) noexcept;
    void stepFirstLineWidely(DelayLine::Age age, float pingPong, float feedback, std::span<const float> send,
                             std::span<Stereo> echo) noexcept;
    /// `stepFirstLine` in either build, inlined into both with all that it calls.
    [[gnu::always_inline]] void stepFirstLineIn(DelayLine::Age age, float pingPong, float feedback,
                                                std::span<const float> send, std::span<Stereo> echo) noexcept;
    /// What steps of 0 do while nothing rings: they move the ramps and the tap on, and echo 0.
    void rest(std::size_t samples, float levelStep) noexcept;
    [[nodiscard]] bool isSilent() const noexcept;
    /// Whether the ping-pong's line is heard, and for how long it still rings.
    bool followSecondLine() noexcept;
    /// Left is the first line and right the second, here and in `filtered`.
    Stereo readTaps(bool bothLines) noexcept;
    Stereo readAt(Tap& tap, bool bothLines) const noexcept;
    Stereo filtered(Stereo taps) noexcept;
    /// Whether the right of the feedback's filters holds +0 and gives +0 for +0 through this block.
    [[nodiscard]] bool rightRestsInItsFilters() const noexcept;
    [[gnu::always_inline]] void filterLeftAlone(std::span<const float> taps, std::span<Stereo> filteredTaps) noexcept;

    double rate_;
    LoopBuild build_;
    double tempoGlide_;
    float changeOverStep_;
    float pingPongStep_;

    DelayLine first_;
    DelayLine second_;
    std::size_t secondRingsFor_ = 0; ///< Samples until the second line is empty and may rest.

    Tap tap_;
    std::optional<Tap> nextTap_;
    float changeOver_ = 0;

    Ramp feedback_;
    SnappedControl feedbackControl_;
    Ramp pingPong_;
    float highCutControl_ = 0;
    Glide highCut_;
    Stereo highCutState_;
    LowCut lowCut_{Param::dl_lo, 50}; // 20 Hz to 1 kHz
};

} // namespace zv::dsp
