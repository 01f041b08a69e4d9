#include "engine/dsp/mix/metronome.h"

#include "engine/util/cycle_code.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace zv::dsp {
namespace {

constexpr double kDownbeatHz = 2000;
constexpr double kOtherBeatHz = 1400;
constexpr double kAmplitude = 0.5;
constexpr double kDecaySeconds = 0.004;
constexpr double kLengthSeconds = 0.03;

int beatsPerBar(const Block& block) noexcept {
    constexpr std::array kChoices = {4, 3, 6, 2, 5, 7};
    const auto choice = static_cast<std::size_t>(block.whole(Param::click_bar));
    return kChoices[choice < kChoices.size() ? choice : 0];
}

} // namespace

Metronome::Metronome() : kept_(std::make_unique<Kept>()) {
    kept_->pitches[0].hertz = kDownbeatHz;
    kept_->pitches[1].hertz = kOtherBeatHz;
}

ZV_CYCLE_CODE unsigned Metronome::render(const Block& block, const BeatSchedule& schedule, std::int64_t position,
                                         std::span<float> click) noexcept {
    std::optional<Beat> beat = firstBeatOf(schedule, position, click.size());
    // Between two clicks the block is silent, as the loop below would make it sample by sample.
    if (restsBefore(beat, position, click.size())) {
        std::ranges::fill(click, 0.0F);
        return 0;
    }
    unsigned begun = 0;
    for (std::int64_t i = 0; i < std::ssize(click); ++i) {
        if (beat && beat->position == position + i) {
            kept_->sounding = beat->number % beatsPerBar(block) == 0 ? 0 : 1;
            samplesSinceBeat_ = 0;
            ++begun;
            beat = schedule.firstBeatFrom(position + i + 1);
        }
        click[i] = nextSample(block.rate);
    }
    return begun;
}

ZV_CYCLE_CODE bool Metronome::restsThrough(const BeatSchedule& schedule, std::int64_t position,
                                           std::size_t frames) const noexcept {
    return restsBefore(firstBeatOf(schedule, position, frames), position, frames);
}

std::optional<Beat> Metronome::firstBeatOf(const BeatSchedule& schedule, std::int64_t position,
                                           std::size_t frames) noexcept {
    const bool isRunning =
        position >= 0 && position < std::numeric_limits<std::int64_t>::max() - static_cast<std::int64_t>(frames);
    return isRunning ? schedule.firstBeatFrom(position) : std::nullopt;
}

bool Metronome::restsBefore(const std::optional<Beat>& beat, std::int64_t position, std::size_t frames) const noexcept {
    return !samplesSinceBeat_ &&
           (!beat || beat->position < position || beat->position - position >= static_cast<std::int64_t>(frames));
}

float Metronome::nextSample(double rate) noexcept {
    if (!samplesSinceBeat_) return 0;
    const unsigned sample = (*samplesSinceBeat_)++;
    const double seconds = sample / rate;
    if (seconds > kLengthSeconds) {
        samplesSinceBeat_.reset();
        return 0;
    }
    if (rate != kept_->rate) {
        kept_->rate = rate;
        for (Pitch& pitch : kept_->pitches) pitch.kept = 0;
    }
    Pitch& pitch = kept_->pitches[kept_->sounding];
    if (sample < pitch.kept) return pitch.samples[sample];
    const auto value = static_cast<float>(kAmplitude * std::exp(-seconds / kDecaySeconds) *
                                          std::cos(2 * std::numbers::pi * pitch.hertz * seconds));
    // A click's samples come one after the other from its beat, so that the kept ones are always its first.
    if (sample == pitch.kept && pitch.kept < pitch.samples.size()) pitch.samples[pitch.kept++] = value;
    return value;
}

} // namespace zv::dsp
