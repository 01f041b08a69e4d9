#include "ui/kit/meters/peak_catcher.h"

#include <algorithm>

namespace zv {
namespace {

constexpr double kStopsAfterSeconds = 0.5;

void catchPeaks(ZVMeterReading& caught, const ZVMeterReading& sample) {
    const ZVMeterReading clean = sample.sanitized();
    caught.peakDB = std::max(caught.peakDB, clean.peakDB);
    caught.holdDB = std::max(caught.holdDB, clean.holdDB);
    caught.clip = caught.clip || clean.clip;
}

} // namespace

std::optional<ZVStereoReading> ZVPeakCatcher::read(Source source) {
    source_ = std::move(source);
    lastRead_ = clock_.uptime();
    if (!isRunning()) timer_ = clock_.every(interval, [this] { tick(); });

    const std::optional<ZVStereoReading> current = sample();
    if (!current) return std::nullopt;
    ZVStereoReading caught(current->left.sanitized(), current->right.sanitized());
    for (const Sample& earlier : samples_) {
        catchPeaks(caught.left, earlier.reading.left);
        catchPeaks(caught.right, earlier.reading.right);
    }
    return caught;
}

void ZVPeakCatcher::stop() {
    timer_.cancel();
    source_ = nullptr;
    samples_.clear();
}

std::optional<ZVStereoReading> ZVPeakCatcher::sample() {
    const double now = clock_.uptime();
    while (!samples_.empty() && now - samples_.front().at > window_) samples_.pop_front();
    const std::optional<ZVStereoReading> reading = source_ ? source_() : std::nullopt;
    if (reading) samples_.push_back({now, *reading});
    return reading;
}

void ZVPeakCatcher::tick() {
    if (clock_.uptime() - lastRead_ > kStopsAfterSeconds) {
        stop();
    } else {
        sample();
    }
}

} // namespace zv
