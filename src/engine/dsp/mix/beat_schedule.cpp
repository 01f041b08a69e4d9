#include "engine/dsp/mix/beat_schedule.h"

#include "engine/util/cycle_code.h"
#include "engine/util/saturate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zv::dsp {
namespace {

/// Holds any product or difference of the peer's 64-bit numbers that occurs here.
using Wide = __int128;

constexpr std::int64_t kPeriodUnit = 65536;
constexpr double kSameGridWithinBeats = 0.25;

Wide floorDivide(Wide dividend, Wide positiveDivisor) noexcept {
    return dividend / positiveDivisor - (dividend % positiveDivisor < 0 ? 1 : 0);
}

std::int64_t saturated(Wide value) noexcept {
    using Limits = std::numeric_limits<std::int64_t>;
    return static_cast<std::int64_t>(std::clamp<Wide>(value, Limits::min(), Limits::max()));
}

bool continues(const BeatGrid& before, const BeatGrid& after) noexcept {
    if (!before.isValid()) return false;
    const double beatsBetween =
        static_cast<double>(Wide{after.anchor} - before.anchor) * kPeriodUnit / static_cast<double>(before.period);
    return std::abs(beatsBetween - static_cast<double>(Wide{after.beat} - before.beat)) <= kSameGridWithinBeats;
}

} // namespace

std::optional<Beat> BeatGrid::firstBeatFrom(std::int64_t position) const noexcept {
    if (!isValid()) return std::nullopt;
    const Wide count = -floorDivide((Wide{anchor} - position) * kPeriodUnit, period);
    return Beat{saturated(anchor + floorDivide(period * count, kPeriodUnit)), saturated(beat + count)};
}

std::uint32_t BeatGrid::tempoMilliBpm(std::uint32_t rate) const noexcept {
    if (period < 1) return 0;
    return saturatingRound<std::uint32_t>(rate * 60'000.0 * kPeriodUnit / static_cast<double>(period));
}

void BeatSchedule::setClickRecord(const std::optional<BeatGrid>& record) noexcept {
    const BeatGrid before = click_.value_or(BeatGrid{});
    click_ = record;
    if (!record || !record->running) {
        previousClick_ = {};
        changeOver_.reset();
    } else if (record->isValid() && !continues(before, *record)) {
        previousClick_ = before;
        changeOver_ = saturated(Wide{record->anchor} - record->period / (2 * kPeriodUnit));
    }
}

ZV_CYCLE_CODE std::optional<Beat> BeatSchedule::firstBeatFrom(std::int64_t position) const noexcept {
    if (!click_) return tempoGrid_.firstBeatFrom(position);
    if (!changeOver_ || position >= *changeOver_) return click_->firstBeatFrom(position);
    const std::optional<Beat> old = previousClick_.firstBeatFrom(position);
    return old && old->position < *changeOver_ ? old : click_->firstBeatFrom(*changeOver_);
}

} // namespace zv::dsp
