#include "engine/dsp/effects/tempo_delay.h"

#include "engine/util/cycle_code.h"
#include "engine/util/independent_loop.h"
#include "engine/util/silence.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace zv::dsp {
namespace {

/// Quarter, eighth, dotted eighth, ping-pong.
constexpr std::array kBeatsOfType = {1.0, 0.5, 0.75, 1.0};
constexpr int kPingPongType = 3;

constexpr double kBeatSecondsWithoutTempo = 0.5;
constexpr double kShortestSeconds = 0.05;
constexpr double kLongestSeconds = 2;
constexpr std::size_t kSpareSamples = 8;
constexpr double kTempoGlideSeconds = 0.04;
constexpr double kChangeOverSeconds = 0.03;
constexpr double kPingPongFadeSeconds = 0.04;
constexpr float kMostFeedback = 0.9F;
constexpr std::size_t kStretchFrames = 256;

std::size_t lineLength(double rate) {
    return static_cast<std::size_t>(kLongestSeconds * rate) + kSpareSamples;
}

} // namespace

TempoDelay::TempoDelay(double rate, LoopBuild build)
    : rate_(rate),
      build_(build),
      tempoGlide_(smootherCoefficient(kTempoGlideSeconds, rate)),
      changeOverStep_(rampStep(kChangeOverSeconds, rate)),
      pingPongStep_(rampStep(kPingPongFadeSeconds, rate)),
      first_(lineLength(rate)),
      second_(lineLength(rate)) {}

ZV_CYCLE_CODE bool TempoDelay::process(const Block& block, std::uint32_t tempoMilliBpm, std::span<const float> send,
                                       std::span<Stereo> echo, bool echoHoldsSilence, bool sendIsSilent) noexcept {
    beginBlock(block, tempoMilliBpm);
    const bool silent = isSilent() && (sendIsSilent || zv::isSilent(send));
    if (silent) {
        rest(send.size(), block.levelStep);
        if (!echoHoldsSilence) std::ranges::fill(echo, Stereo{});
    } else if (restsThroughBlock()) {
        stepResting(send, echo);
    } else {
        for (std::size_t i = 0; i < send.size(); ++i) echo[i] = step(send[i], block.levelStep);
    }
    highCut_.endBlock();
    lowCut_.endBlock();
    return silent;
}

ZV_CYCLE_CODE void TempoDelay::beginBlock(const Block& block, std::uint32_t tempoMilliBpm) noexcept {
    const int type = std::clamp(block.whole(Param::dl_type), 0, kPingPongType);
    const double samples = delaySamples(type, tempoMilliBpm);
    if (block.first) {
        tap_ = {.type = type, .samples = samples};
    } else if (type != tap_.type && !nextTap_) {
        nextTap_ = {.type = type, .samples = samples};
        changeOver_ = 0;
    }
    tap_.target = delaySamples(tap_.type, tempoMilliBpm);
    if (nextTap_) nextTap_->target = delaySamples(nextTap_->type, tempoMilliBpm);
    pingPong_.aim(type == kPingPongType ? 1 : 0, block);

    const float feedback = block.params[Param::dl_fb];
    feedback_.aim(static_cast<float>(
                      feedbackControl_.value(Param::dl_fb, feedback, 0.35, [&] { return kMostFeedback * feedback; })),
                  block);
    if (block.follow(highCutControl_, Param::dl_hi)) {
        const double hertz = snapv(Param::dl_hi, highCutControl_, 4000, exponentialLaw(highCutControl_, 1000, 16));
        highCut_.glideTo(lowPassCoefficient(hertz, rate_), block);
    }
    lowCut_.beginBlock(block);
}

double TempoDelay::delaySamples(int type, std::uint32_t tempoMilliBpm) const noexcept {
    const double beatSeconds = tempoMilliBpm > 0 ? 60'000.0 / tempoMilliBpm : kBeatSecondsWithoutTempo;
    // NOLINTNEXTLINE(bugprone-integer-division): whole samples, of an even count.
    const double longest = static_cast<double>(first_.length() - kSpareSamples / 2);
    return std::clamp(beatSeconds * kBeatsOfType[type] * rate_, kShortestSeconds * rate_, longest);
}

bool TempoDelay::followSecondLine() noexcept {
    const bool bothLines = secondRingsFor_ > 0 || !pingPong_.restsAt(0);
    if (bothLines) secondRingsFor_ = pingPong_.restsAt(0) ? secondRingsFor_ - 1 : second_.length();
    return bothLines;
}

bool TempoDelay::isSilent() const noexcept {
    return !nextTap_ && first_.isSilent() && second_.isSilent() && highCutState_.left == 0 &&
           highCutState_.right == 0 && lowCut_.isSilent();
}

ZV_CYCLE_CODE void TempoDelay::rest(std::size_t samples, float levelStep) noexcept {
    const auto settled = [](const Ramp& ramp) { return ramp.value() == ramp.target(); };
    if (settled(pingPong_) && settled(feedback_) && tap_.samples == tap_.target) {
        if (!pingPong_.restsAt(0)) {
            secondRingsFor_ = second_.length();
        } else {
            secondRingsFor_ -= std::min(secondRingsFor_, samples);
        }
        return;
    }
    for (std::size_t i = 0; i < samples; ++i) {
        pingPong_.next(pingPongStep_);
        followSecondLine();
        tap_.samples += tempoGlide_ * (tap_.target - tap_.samples);
        feedback_.next(levelStep);
    }
}

Stereo TempoDelay::step(float input, float levelStep) noexcept {
    const float pingPong = pingPong_.next(pingPongStep_);
    const bool bothLines = followSecondLine();

    const Stereo taps = readTaps(bothLines);
    const Stereo fedBack = filtered(taps) * feedback_.next(levelStep);
    first_.push(input + crossfade(fedBack.left, fedBack.right, pingPong));
    if (bothLines) second_.push(pingPong * fedBack.left);
    return {taps.left, crossfade(taps.left, taps.right, pingPong)};
}

bool TempoDelay::restsThroughBlock() const noexcept {
    const auto settled = [](const Ramp& ramp) { return ramp.value() == ramp.target(); };
    // A glide whose next step leaves the tap where it is leaves it there for good, since its target holds.
    return !nextTap_ && settled(pingPong_) && settled(feedback_) &&
           tap_.samples + tempoGlide_ * (tap_.target - tap_.samples) == tap_.samples;
}

/// What `step` does while its ramps and its tap stand still: the same arithmetic, with what stands still taken once.
ZV_CYCLE_CODE void TempoDelay::stepResting(std::span<const float> send, std::span<Stereo> echo) noexcept {
    const float pingPong = *pingPong_.steady();
    const float feedback = *feedback_.steady();
    const DelayLine::Age age(tap_.samples);
    // With the second line at rest for the whole block, the first goes a stretch at a time.
    if (secondRingsFor_ == 0 && pingPong_.restsAt(0) && age.whole > 0) {
        return stepFirstLine(age, pingPong, feedback, send, echo);
    }
    for (std::size_t i = 0; i < send.size(); ++i) {
        const bool bothLines = followSecondLine();
        const Stereo taps{first_.interpolated(age), bothLines ? second_.interpolated(age) : 0};
        const Stereo fedBack = filtered(taps) * feedback;
        first_.push(send[i] + crossfade(fedBack.left, fedBack.right, pingPong));
        if (bothLines) second_.push(pingPong * fedBack.left);
        echo[i] = {taps.left, crossfade(taps.left, taps.right, pingPong)};
    }
}

/// The loop of `stepResting` while only the first line is heard, in stretches no longer than the tap's age: every
/// sample that a stretch reads was pushed before it, so the taps are read first and the pushes stored after.
ZV_CYCLE_CODE void TempoDelay::stepFirstLine(DelayLine::Age age, float pingPong, float feedback,
                                             std::span<const float> send, std::span<Stereo> echo) noexcept {
    if (build_ == LoopBuild::wide) return stepFirstLineWidely(age, pingPong, feedback, send, echo);
    stepFirstLinePlainly(age, pingPong, feedback, send, echo);
}

ZV_CYCLE_CODE void TempoDelay::stepFirstLinePlainly(DelayLine::Age age, float pingPong, float feedback,
                                                    std::span<const float> send, std::span<Stereo> echo) noexcept {
    stepFirstLineIn(age, pingPong, feedback, send, echo);
}

ZV_CYCLE_CODE ZV_BUILT_WIDELY void TempoDelay::stepFirstLineWidely(DelayLine::Age age, float pingPong, float feedback,
                                                                   std::span<const float> send,
                                                                   std::span<Stereo> echo) noexcept {
    stepFirstLineIn(age, pingPong, feedback, send, echo);
}

inline void TempoDelay::stepFirstLineIn(DelayLine::Age age, float pingPong, float feedback, std::span<const float> send,
                                        std::span<Stereo> echo) noexcept {
    // Written before it is read: the taps, then what is pushed.
    std::array<float, kStretchFrames> stretch;
    const std::size_t most = std::min(kStretchFrames, age.whole);
    for (std::size_t done = 0; done < send.size(); done += most) {
        const std::size_t frames = std::min(most, send.size() - done);
        const std::span<float> taps = std::span(stretch).first(frames);
        const std::span<Stereo> echoes = echo.subspan(done, frames);
        first_.interpolated(age, taps);
        // Only the filters go from sample to sample; the rest of each sample then goes several at once. What the
        // feedback's filters give each tap waits in the echo's frame, which the second loop reads before it fills it.
        if (rightRestsInItsFilters()) {
            filterLeftAlone(taps, echoes);
        } else {
            for (std::size_t i = 0; i < frames; ++i) echoes[i] = filtered({taps[i], 0});
        }
        ZV_INDEPENDENT_ITERATIONS
        for (std::size_t i = 0; i < frames; ++i) {
            const Stereo tapped{taps[i], 0};
            const Stereo fedBack = echoes[i] * feedback;
            echoes[i] = {tapped.left, crossfade(tapped.left, tapped.right, pingPong)};
            taps[i] = send[done + i] + crossfade(fedBack.left, fedBack.right, pingPong);
        }
        first_.pushAll(taps);
    }
}

Stereo TempoDelay::readTaps(bool bothLines) noexcept {
    const Stereo current = readAt(tap_, bothLines);
    if (!nextTap_) return current;

    changeOver_ = moveToward(changeOver_, 1, changeOverStep_);
    const Stereo blended = crossfade(current, readAt(*nextTap_, bothLines), changeOver_);
    if (changeOver_ == 1) {
        tap_ = *nextTap_;
        nextTap_.reset();
    }
    return blended;
}

Stereo TempoDelay::readAt(Tap& tap, bool bothLines) const noexcept {
    tap.samples += tempoGlide_ * (tap.target - tap.samples);
    return {first_.interpolated(tap.samples), bothLines ? second_.interpolated(tap.samples) : 0};
}

bool TempoDelay::rightRestsInItsFilters() const noexcept {
    return std::bit_cast<std::uint32_t>(highCutState_.right) == 0 && lowCut_.isBypassed();
}

/// What `filtered` gives taps whose right is +0 while `rightRestsInItsFilters`: the low-pass's crossfade of +0 and
/// +0 is +0 at any finite coefficient, and the high-pass is out of the path, so only the left is worked out.
inline void TempoDelay::filterLeftAlone(std::span<const float> taps, std::span<Stereo> filteredTaps) noexcept {
    float state = highCutState_.left;
    for (std::size_t i = 0; i < taps.size(); ++i) {
        state = flushed(crossfade(state, taps[i], highCut_.next()));
        filteredTaps[i] = {state, 0};
    }
    highCutState_.left = state;
}

Stereo TempoDelay::filtered(Stereo taps) noexcept {
    const Stereo smoothed = crossfade(highCutState_, taps, highCut_.next());
    highCutState_ = {flushed(smoothed.left), flushed(smoothed.right)};
    return lowCut_.process(highCutState_);
}

} // namespace zv::dsp
