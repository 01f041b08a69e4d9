#include "engine/dsp/effects/reverb_tank.h"

#include <algorithm>

namespace zv::dsp {
namespace {

constexpr float kDiffusion = 0.6F;

} // namespace

ReverbTank::ReverbTank(double rate) : rate_(rate) {
    for (std::size_t i = 0; i < kReverbDiffusers; ++i) diffusers_[i] = DelayLine(lengthOf(kHall.diffuserMs[i]));
    for (std::size_t i = 0; i < kReverbLines; ++i) lines_[i].delay = DelayLine(lengthOf(kHall.lineMs[i]));
}

void ReverbTank::rvs_cfg(const ReverbType& type, const Decay& decay) noexcept {
    type_ = &type;
    for (std::size_t i = 0; i < kReverbDiffusers; ++i) diffusers_[i].reset(lengthOf(type.diffuserMs[i]));
    for (std::size_t i = 0; i < kReverbLines; ++i) {
        Line& line = lines_[i];
        line.delay.reset(lengthOf(type.lineMs[i]));
        line.gain.jumpTo(gainOf(line, decay));
        line.damped = 0;
    }
    damping_.jumpTo(dampingOf(decay));
}

void ReverbTank::glideTo(const Decay& decay, const Block& block) noexcept {
    for (Line& line : lines_) line.gain.glideTo(gainOf(line, decay), block);
    damping_.glideTo(dampingOf(decay), block);
}

Stereo ReverbTank::step(float input) noexcept {
    const float feed = diffused(input);
    const float damping = damping_.next();
    float sum = 0;
    for (Line& line : lines_) {
        line.damped = flushed(line.damped + damping * (line.delay.oldest() - line.damped));
        sum += line.damped;
    }
    const float reflection = sum * (2.0F / kReverbLines);
    for (Line& line : lines_) line.delay.push(line.gain.next() * (line.damped - reflection) + feed);

    // Each side hears its own four lines with alternating signs, which decorrelates the two.
    const auto side = [this](std::size_t first) {
        return (lines_[first].damped - lines_[first + 2].damped + lines_[first + 4].damped - lines_[first + 6].damped) /
               2;
    };
    return {side(0), side(1)};
}

bool ReverbTank::isSilent() const noexcept {
    return std::ranges::all_of(diffusers_, &DelayLine::isSilent) &&
           std::ranges::all_of(lines_, [](const Line& line) { return line.damped == 0 && line.delay.isSilent(); });
}

void ReverbTank::endBlock() noexcept {
    for (Line& line : lines_) line.gain.endBlock();
    damping_.endBlock();
}

// Odd, so that fewer lengths share a factor and fewer echoes coincide.
std::size_t ReverbTank::lengthOf(double milliseconds) const noexcept {
    return static_cast<std::size_t>(std::lround(rate_ * milliseconds / 1000)) | 1;
}

float ReverbTank::gainOf(const Line& line, const Decay& decay) const noexcept {
    return static_cast<float>(std::pow(10, -3 * static_cast<double>(line.delay.length()) / (decay.seconds * rate_)));
}

float ReverbTank::dampingOf(const Decay& decay) const noexcept {
    return lowPassCoefficient(decay.dampingHz * type_->dampingFactor, rate_);
}

float ReverbTank::diffused(float input) noexcept {
    for (DelayLine& diffuser : diffusers_) {
        const float delayed = diffuser.oldest();
        const float stored = input + kDiffusion * delayed;
        diffuser.push(stored);
        input = delayed - kDiffusion * stored;
    }
    return input;
}

} // namespace zv::dsp
