#include "engine/meters/meter_messages.h"

#include "engine/util/cycle_code.h"
#include "engine/util/saturate.h"

#include <algorithm>

namespace zv {
namespace {

constexpr double kMeterMessagesPerSecond = 25;
constexpr double kSpectrumMessagesPerSecond = 20;
constexpr std::uint8_t kMessageVersion = 1;
constexpr std::size_t kMeterValues = 5;
constexpr std::size_t kMaxSentBands = 56;
constexpr float kLargestSentReductionDb = 12;

struct SentMeter {
    std::size_t point = 0;
    std::size_t channel = 0;
};

constexpr std::array<SentMeter, 7> kSentMeters = {{{meter_point::take, 0},
                                                   {meter_point::take, 1},
                                                   {meter_point::music, 0},
                                                   {meter_point::music, 1},
                                                   {meter_point::voice},
                                                   {meter_point::click},
                                                   {meter_point::talk}}};

zv_ctl_msg listEvent(std::string_view name, std::size_t values) {
    return {.op = control_op::event,
            .origin = control_origin::performer,
            .name = name,
            .kind = ControlKind::list,
            .listCount = values};
}

/// Half decibels above silence.
std::uint8_t levelByte(float decibels) {
    return saturatingRound<std::uint8_t>((decibels - kMeterSilenceDb) * 2);
}

std::uint8_t freshPoints(const MeterReadings& readings, std::int64_t nowUs) {
    unsigned bits = 0;
    for (std::size_t point = meter_point::take; point <= meter_point::talk; ++point) {
        if (readings.isFresh(point, nowUs)) bits |= 1U << (point - meter_point::take);
    }
    return static_cast<std::uint8_t>(bits);
}

/// What a sent meter shows: silence when it is stale, and for the take while the performer is muted.
MeterLevels shownLevels(const MeterReadings& readings, std::size_t point, std::int64_t nowUs) {
    const bool hidden = !readings.isFresh(point, nowUs) || (point == meter_point::take && readings.muted > 0);
    return hidden ? MeterLevels{} : readings.slots[point].levels;
}

std::uint8_t clippedMeters(const MeterReadings& readings, std::int64_t nowUs) {
    unsigned bits = 0;
    for (std::size_t meter = 0; meter < kSentMeters.size(); ++meter) {
        const auto [point, channel] = kSentMeters[meter];
        if (shownLevels(readings, point, nowUs).clip[channel]) bits |= 1U << meter;
    }
    return static_cast<std::uint8_t>(bits);
}

} // namespace

ZV_SESSION_ROUND_CODE std::optional<zv_ctl_msg> MeterMessages::meters(const MeterReadings& readings, Ticks now) {
    if (!meters_.isDue(now, kMeterMessagesPerSecond)) return std::nullopt;
    meters_.lastSent = now;
    const auto nowUs = static_cast<std::int64_t>(ticksToMicroseconds(now));

    zv_ctl_msg message = listEvent("mt", kMeterValues);
    ByteWriter writer(asWritableBytes(std::span(message.list)));
    writer.i64(nowUs).u8(kMessageVersion).u8(readings.muted > 0);
    writer.u8(freshPoints(readings, nowUs)).u8(clippedMeters(readings, nowUs)).u32(meters_.counter++);
    for (const auto [point, channel] : kSentMeters) {
        const MeterLevels levels = shownLevels(readings, point, nowUs);
        writer.u8(levelByte(levels.peakDb[channel])).u8(levelByte(levels.heldDb[channel]));
        writer.u8(levelByte(levels.rmsDb[channel]));
    }
    if (readings.isFresh(meter_point::voice, nowUs)) {
        const float reductionDb = std::min(readings.slots[meter_point::voice].gainReductionDb, kLargestSentReductionDb);
        writer.u8(saturatingRound<std::uint8_t>(reductionDb * 10));
    }
    return message;
}

ZV_SESSION_ROUND_CODE bool MeterMessages::metersWaited(Ticks now, double seconds) const {
    return meters_.lastSent == 0 ||
           ticksToSeconds(ticksSince(meters_.lastSent, now)) >= 1 / kMeterMessagesPerSecond + seconds;
}

ZV_SESSION_ROUND_CODE std::optional<zv_ctl_msg> MeterMessages::spectrum(const MeterReadings& readings, Ticks now) {
    const std::int64_t ageUs = static_cast<std::int64_t>(ticksToMicroseconds(now)) - readings.spectrumTimeUs;
    const bool isNews = readings.spectrumBands > 0 && readings.spectrumTimeUs != spectrumSentTimeUs_;
    if (!spectrumWanted_ || !isNews || ageUs > kMeterFreshUs || !spectrum_.isDue(now, kSpectrumMessagesPerSecond)) {
        return std::nullopt;
    }
    spectrum_.lastSent = now;
    spectrumSentTimeUs_ = readings.spectrumTimeUs;

    const auto bands = ByteView(readings.spectrum).first(std::min<std::size_t>(readings.spectrumBands, kMaxSentBands));
    zv_ctl_msg message = listEvent("sp", kMaxControlListValues);
    ByteWriter writer(asWritableBytes(std::span(message.list)));
    writer.u8(kMessageVersion).u8(static_cast<std::uint8_t>(bands.size())).u16(0).u32(spectrum_.counter++).bytes(bands);
    return message;
}

ZV_ROUND_CODE void MeterMessages::subscribeToSpectrum(bool wanted) {
    if (wanted == spectrumWanted_) return;
    spectrumWanted_ = wanted;
    spectrum_ = {};
    spectrumSentTimeUs_ = 0;
}

} // namespace zv
