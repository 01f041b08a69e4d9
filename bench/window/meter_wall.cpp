#include "meter_wall.h"

#include "ui/kit/meters/bar_meters.h"
#include "ui/kit/meters/layer_batch.h"
#include "ui/kit/meters/mic_hero.h"
#include "ui/kit/meters/segment_meter.h"
#include "ui/kit/meters/voice_ring.h"

#include <cmath>

namespace zv {
namespace {

constexpr int kChannels = 4;
constexpr double kFrameSeconds = 1.0 / 30;

} // namespace

MeterWall::MeterWall() : Panel(Plate{.fill = ZVColor::bg}) {
    std::vector<LayoutItem> upright{new ZVVoiceRingLayerView(&voice_), stretch()};
    std::vector<LayoutItem> lying{new ZVMicHero(&mono_, {}), new ZVHMeter(&mono_, "Level")};
    for (int channel = 0; channel < kChannels; ++channel) {
        upright.emplace_back(sized(-1, 240, new ZVStereoSegmentMeter(&stereo_)));
        lying.emplace_back(sized(190, -1, new ZVStereoSegmentMeter(&stereo_, {Qt::Horizontal, 30})));
    }
    setLayout(column({.padding = pad(48)}, {row({.spacing = 48}, upright), stretch(), row({.spacing = 24}, lying)}));
}

void MeterWall::play() {
    frames_ = systemClock().every(kFrameSeconds, [this] { feed(-24 + 22 * std::sin(systemClock().uptime() * 5)); });
}

void MeterWall::feed(double db) {
    const double now = systemClock().uptime();
    ZVLayerBatch::run([&] {
        mono_.feed(ZVMeterReading(db), now);
        stereo_.feed({ZVMeterReading(db), ZVMeterReading(db - 6)}, now);
        voice_.push(ZVVoiceLevel::normalized(db, -50, -10), now);
    });
}

} // namespace zv
