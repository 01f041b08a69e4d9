#include "base/status/net_badge.h"

#include "base/status/link_grade.h"

#include <algorithm>

namespace zv {

using namespace ZVNetBadgeRules;

QString ZVNetBadgeRules::line(bool shown, bool services) {
    const QString prefix = "журнал UI: значок «!» (AirDrop) ";
    if (shown) return prefix + "показан (Wi-Fi, службы включены, связь страдает)";
    return prefix + (services ? "скрыт (связь ровная)" : "скрыт (службы выключены или связь по кабелю)");
}

bool ZVNetBadgeGate::feed(bool services, bool gradeBad, std::optional<double> rttMs, bool recording, double now) {
    if (!services) {
        reset();
        return false;
    }
    if (measured(rttMs)) addSample(*rttMs, now);
    std::erase_if(spikeTimes_, [now](double time) { return now - time > spikeWindow; });
    if (gradeBad || spikeTimes_.size() >= spikesNeeded) lastBadAt_ = now;

    const bool recentlyBad = lastBadAt_ && now - *lastBadAt_ < badWindow;
    shown_ = recentlyBad && (shown_ || !recording);
    return shown_;
}

void ZVNetBadgeGate::addSample(double rttMs, double now) {
    std::erase_if(rtts_, [now](const Sample& sample) { return now - sample.time > baselineWindow; });
    if (!rtts_.empty()) {
        const bool spike = rttMs - std::ranges::min(rtts_, {}, &Sample::ms).ms >= spikeDeltaMs;
        if (spike && !inSpike_) spikeTimes_.push_back(now);
        inSpike_ = spike;
    }
    rtts_.push_back({now, rttMs});
}

} // namespace zv
