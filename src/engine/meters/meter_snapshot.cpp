#include "engine/meters/meter_snapshot.h"

#include "engine/util/clock.h"

#include <algorithm>

namespace zv {
namespace {

constexpr float kFreshSeconds = kMeterFreshUs / 1e6F;
constexpr float kStaleFallDbPerSecond = 24;
constexpr float kClipHoldSeconds = 2;
constexpr float kHotDb = -3;
constexpr float kQuietDb = -30;

float ageSeconds(std::int64_t timeUs, std::int64_t nowUs) {
    return static_cast<float>(std::max(0.0, (static_cast<double>(nowUs) - static_cast<double>(timeUs)) / 1e6));
}

zv_meter_snap::Point agedPoint(const MeterReadings::Slot& slot, std::int64_t nowUs) {
    zv_meter_snap::Point point{.present = slot.present && slot.timeUs != 0,
                               .channels = std::max<int>(slot.channels, 1),
                               .ageSeconds = ageSeconds(slot.timeUs, nowUs)};
    point.stale = point.present && point.ageSeconds > kFreshSeconds;
    const float fallDb = point.stale ? (point.ageSeconds - kFreshSeconds) * kStaleFallDbPerSecond : 0;
    const auto fallen = [&](float levelDb) { return std::max(levelDb - fallDb, kMeterSilenceDb); };
    for (int channel = 0; channel < std::min(point.channels, 2); ++channel) {
        point.levels.peakDb[channel] = fallen(slot.levels.peakDb[channel]);
        point.levels.heldDb[channel] = fallen(slot.levels.heldDb[channel]);
        point.levels.rmsDb[channel] = fallen(slot.levels.rmsDb[channel]);
        point.levels.clip[channel] = slot.levels.clip[channel] && point.ageSeconds <= kClipHoldSeconds;
    }
    return point;
}

zv_input_state inputState(const zv_meter_snap& snapshot) {
    const auto& take = snapshot.points[meter_point::take];
    if ((!snapshot.points[meter_point::input].present && !take.present) || take.stale) return zv_input_state::noData;
    const float heldDb = std::ranges::max(take.levels.heldDb);
    if (heldDb >= kHotDb || take.levels.clip[0] || take.levels.clip[1]) return zv_input_state::hot;
    return heldDb < kQuietDb ? zv_input_state::quiet : zv_input_state::good;
}

void copyFreshSpectrum(const MeterReadings& readings, std::int64_t nowUs, zv_meter_snap& snapshot) {
    const float age = ageSeconds(readings.spectrumTimeUs, nowUs);
    if (readings.spectrumBands == 0 || readings.spectrumBands > kMaxSpectrumBands || age >= kFreshSeconds) return;
    snapshot.spectrumBands = static_cast<int>(readings.spectrumBands);
    snapshot.spectrumAgeSeconds = age;
    snapshot.spectrum = readings.spectrum;
}

} // namespace

void zv_meter_snap_clear(zv_meter_snap& snapshot) noexcept {
    snapshot = {};
}

int zv_meter_snapshot(const zv_meter_block* block, zv_meter_snap& snapshot) noexcept {
    return zv_meter_snapshot_at(block, static_cast<std::int64_t>(ticksToMicroseconds(zv_now())), snapshot);
}

int zv_meter_snapshot_at(const zv_meter_block* block, std::int64_t nowUs, zv_meter_snap& snapshot) noexcept {
    const auto readings = block ? readMeters(*block) : std::nullopt;
    if (!readings) return -1;
    for (std::size_t point = 0; point < kMeterPoints; ++point) {
        if (readings->has(point)) snapshot.points[point] = agedPoint(readings->slots[point], nowUs);
    }
    if (readings->muted >= 0) snapshot.muted = readings->muted;
    snapshot.droppedEntries += readings->droppedEntries;
    const float reductionDb = readings->slots[meter_point::voice].gainReductionDb;
    if (readings->isFresh(meter_point::voice, nowUs) && reductionDb > 0) snapshot.gainReductionDb = reductionDb;
    copyFreshSpectrum(*readings, nowUs, snapshot);
    snapshot.inputState = inputState(snapshot);
    return 0;
}

} // namespace zv
