#include "engine/link/rate_ceiling.h"

#include <algorithm>

namespace zv {
namespace {

constexpr int kLowQueueMs = 24;
constexpr int kTolerableQueueMs = 50;
constexpr int kDrainingMarginMs = 2;
/// A high report this soon after a tolerable one is a spike, not a standing queue.
constexpr double kSpikeMs = 200;
constexpr double kMinIntervalMs = 100;
constexpr double kSettleAfterCutMs = 100;
constexpr double kFloorHistorySeconds = 2;

constexpr double kGrowth = 1.03;
constexpr double kCut = 0.85;
constexpr double kCutWithLosses = 0.7;
constexpr double kNearFloor = 1.02;

} // namespace

void RateCeiling::takeReport(int queueMs, const Sender& sender, Ticks now) {
    ++reports_;
    lastReportMs_ = queueMs;
    if (queueMs <= kTolerableQueueMs) lastTolerableReport_ = now;
    if (!sender.paced || now < nextDecision_) return;

    const bool sending = !sender.stalled && sender.rate > 0;
    const bool isSpike =
        queueMs > kTolerableQueueMs && lastTolerableReport_ != 0 && now < lastTolerableReport_ + ticksFromMs(kSpikeMs);
    if (sending && isSpike) {
        lowReports_ = 0;
        return;
    }
    nextDecision_ = now + ticksFromMs(std::max(sender.srttMs, kMinIntervalMs));
    if (sending) decide(queueMs, sender, now);
    lossesAtDecision_ = sender.losses;
    previousReportMs_ = queueMs;
}

void RateCeiling::decide(int queueMs, const Sender& sender, Ticks now) {
    history_[decisions_++ % history_.size()] = {now, sender.rate};
    if (queueMs <= kLowQueueMs) {
        relax(sender, now);
    } else {
        lowReports_ = 0;
        const bool draining = queueMs + kDrainingMarginMs < previousReportMs_;
        if (queueMs > kTolerableQueueMs && !draining) tighten(sender, now);
        // A tolerable queue, as a busy machine keeps it, neither cuts the ceiling nor lifts it; but one under the rate
        // that pacing gives the demand would have the take wait out its deadlines for as long as it lasts. Up to
        // that rate it grows as over an empty path, and it goes only once the path is seen empty.
        const double paced = kPacingGain * sender.demand;
        if (queueMs <= kTolerableQueueMs && ceiling_ > 0 && ceiling_ < paced)
            ceiling_ = std::min(ceiling_ * kGrowth, paced);
    }
    if (ceiling_ > 0) ceiling_ = std::max(ceiling_, kMinDatagramRate);
}

void RateCeiling::relax(const Sender& sender, Ticks now) {
    if (++lowReports_ >= 2) {
        floor_ = sender.rate;
        for (const RateAt& entry : history_) {
            const bool recent = entry.time != 0 && ticksToSeconds(ticksSince(entry.time, now)) <= kFloorHistorySeconds;
            if (recent) floor_ = std::min(floor_, entry.rate);
        }
    }
    ceiling_ *= kGrowth;
    if (ceiling_ >= kPacingGain * sender.demand) ceiling_ = 0;
}

void RateCeiling::tighten(const Sender& sender, Ticks now) {
    if (floor_ > 0 && sender.rate <= kNearFloor * floor_) {
        // The queue stands at a rate at which the path was once empty, so it is not ours; nor was it while the cuts
        // brought the rate down here, or they would have stopped where it drained. Held below its demand, the take
        // would wait out its deadlines behind it, and be cut back here whenever it rose above the old floor: so it
        // goes back to its demand, which is the floor until the path is seen empty again. At the demand exactly,
        // measured through the ceiling itself, what had to wait while the cuts found the floor would wait as long
        // for ever: so the demand keeps the headroom that pacing gives it to drain a backlog.
        const double paced = kPacingGain * sender.demand;
        if (ceiling_ == paced && floor_ >= paced) return;
        ceiling_ = paced;
        floor_ = std::max(floor_, ceiling_);
        reason_ = Reason::foreignQueue;
        ++setsFromDemand_;
    } else {
        const bool withLosses = sender.losses != lossesAtDecision_;
        const double current = ceiling_ > 0 ? std::min(ceiling_, sender.rate) : sender.rate;
        ceiling_ = std::max(floor_, current * (withLosses ? kCutWithLosses : kCut));
        reason_ = withLosses ? Reason::ownQueueWithLosses : Reason::ownQueue;
        nextDecision_ += ticksFromMs(kSettleAfterCutMs);
        ++cuts_;
    }
    changedAt_ = now;
}

} // namespace zv
