#include "engine/link/rate_ladder.h"

#include "engine/link/datagram_queue.h"

#include <algorithm>
#include <utility>

namespace zv {
namespace {

constexpr double kWindowMs = 500;
constexpr double kHoldMs = 1000;
constexpr double kUpIntervalMs = 10000;
constexpr double kProbeMs = 5000;
constexpr double kInitialBackoffMs = zv_ladder{}.backoff_ms;
constexpr double kMaxBackoffMs = 240000;
constexpr int kVotesToGoDown = 2;

constexpr double kHighQueueMs = 100;
constexpr double kStandingQueueMs = 50;
constexpr double kTolerableLoss = 0.02;
constexpr double kBudgetShare = 0.9;
constexpr double kShareFactor = 0.7;
constexpr double kMinShare = 0.1;

/// The last step costs so much quality that it is used only to make room for a heavy click.
constexpr int kLastStep = zv_lad_kbps.size() - 1;
constexpr double kHeavyClickRate = 16000;

double msSince(Ticks since, Ticks now) {
    return ticksToMs(ticksSince(since, now));
}

std::uint64_t firstTransmissions(const zv_dgq& queue) {
    return queue.counters.put - queue.counters.retransmitted - queue.counters.spareGrants;
}

void startWindow(zv_ladder& ladder, const zv_dgq& queue, Ticks now) {
    ladder.window = {.start = now,
                     .sent = firstTransmissions(queue),
                     .ceilingCuts = queue.ceiling.cuts(),
                     .lost = queue.counters.lost};
}

void observe(zv_ladder& ladder, const zv_dgq& queue, Ticks now) {
    zv_ladder::Window& window = ladder.window;
    window.stallSeen = window.stallSeen || queue.stalled;
    if (std::exchange(ladder.reports_seen, queue.ceiling.reports()) == queue.ceiling.reports()) return;

    const double queueMs = queue.ceiling.lastReportMs();
    window.highQueueSeen = window.highQueueSeen || queueMs > kHighQueueMs;
    if (window.smallestQueueMs < 0 || queueMs < window.smallestQueueMs) window.smallestQueueMs = queueMs;
    if (queue.stalled) return;

    ladder.trend.add(ticksToMs(now), queueMs);
    if (!ladder.trend.isRising()) {
        ladder.normal_seen = true;
    } else if (ladder.normal_seen) {
        ladder.overuse_edge = true;
    }
}

bool wasSaturated(const zv_ladder::Window& window, const zv_dgq& queue, double sentPerSecond) {
    if (queue.pacing.rate <= 0) return window.highQueueSeen;
    const double pacedRate = std::max(kPacingGain * std::min(queue.pacing.demand, queue.pacing.bw), kMinDatagramRate);
    return sentPerSecond > kBudgetShare * pacedRate || queue.ceiling.cuts() != window.ceilingCuts;
}

void closeWindow(zv_ladder& ladder, const zv_dgq& queue, bool edge, Ticks now) {
    const zv_ladder::Window& window = ladder.window;
    const double seconds = ticksToSeconds(now - window.start);
    const auto sent = static_cast<double>(firstTransmissions(queue) - window.sent);
    const double toBitRate = 8 / seconds;
    ladder.rates = {window.bytes.codec * toBitRate, window.bytes.click * toBitRate, window.bytes.rest * toBitRate,
                    window.bytes.take * toBitRate};
    if (sent > 0) ladder.bytes_per_datagram = window.bytes.total() / sent;
    const double ceiling = queue.ceiling.value();
    const double datagramRate = ceiling > 0 ? std::min(ceiling, queue.pacing.bw) : queue.pacing.bw;
    ladder.available = ladder.bytes_per_datagram * 8 * datagramRate;

    ladder.stalled = window.stallSeen;
    ladder.congested =
        window.bytes.total() > 0 && !window.stallSeen && (edge || wasSaturated(window, queue, sent / seconds));
    const bool lossy = static_cast<double>(queue.counters.lost - window.lost) > kTolerableLoss * sent;
    if (ladder.congested || ladder.stalled || lossy || window.smallestQueueMs > kStandingQueueMs) {
        ladder.last_bad_window = now;
    }

    ++ladder.counters.windows;
    ladder.counters.secondsAtStep[ladder.step] += seconds;
    startWindow(ladder, queue, now);
}

// Decisions

double budget(const zv_ladder& ladder) {
    return kBudgetShare * ladder.available;
}

/// The bit rate of the backing track on the wire at a step.
double minusRateAt(const zv_ladder& ladder, int step) {
    return zv_lad_kbps[step] * 1000.0 + ladder.rates.click + ladder.rates.rest;
}

bool carriesMinus(const zv_ladder& ladder) {
    return ladder.rates.minus() > 0 || ladder.step > 0;
}

void noteChange(zv_ladder& ladder, bool upwards, Ticks now) {
    ladder.last_change_up = upwards;
    ladder.last_decision = ladder.probe_start = now;
    ladder.hold_until = now + ticksFromMs(kHoldMs);
    ladder.down_votes = 0;
    ++ladder.counters.changes;
}

bool cutShare(zv_ladder& ladder) {
    if (ladder.rates.take <= 0 || ladder.share <= kMinShare) return false;
    const double minusRate = carriesMinus(ladder) ? minusRateAt(ladder, ladder.step) : 0;
    const double fitting = (budget(ladder) - minusRate) / (ladder.rates.take / ladder.share);
    if (fitting >= 1) return false;
    ladder.share = std::max(kMinShare, std::min(kShareFactor * ladder.share, fitting));
    ++ladder.counters.shareCuts;
    return true;
}

bool stepDown(zv_ladder& ladder) {
    const int lowest = ladder.rates.click >= kHeavyClickRate ? kLastStep : kLastStep - 1;
    if (!carriesMinus(ladder) || ladder.step >= lowest) return false;
    int step = ladder.step + 1;
    while (step < lowest && minusRateAt(ladder, step) > budget(ladder)) ++step;
    if (step == kLastStep && minusRateAt(ladder, step - 1) <= budget(ladder)) --step;
    if (std::exchange(ladder.step, step) == step) return false;
    ++ladder.counters.stepDowns;
    return true;
}

void down(zv_ladder& ladder, Ticks now) {
    if (std::exchange(ladder.probing_up, false) && msSince(ladder.probe_start, now) < kProbeMs) {
        ladder.backoff_ms = std::min(2 * ladder.backoff_ms, kMaxBackoffMs);
        ++ladder.counters.backoffDoublings;
    }
    if (cutShare(ladder) || stepDown(ladder)) noteChange(ladder, false, now);
}

void downForRisingDelay(zv_ladder& ladder, Ticks now) {
    if (now < ladder.hold_until && !ladder.last_change_up) return;
    const int oldStep = ladder.step;
    const double oldShare = ladder.share;
    ++ladder.counters.decisions;
    down(ladder, now);
    if (ladder.step != oldStep) {
        ladder.normal_seen = false;
        ladder.barred_step = std::max(ladder.barred_step, oldStep);
    }
    if (ladder.share != oldShare) ladder.share_cut = true;
}

/// Whether a move up happens: because it fits the budget, or else as a probe.
bool mayGoUp(zv_ladder& ladder, double neededRate, bool barred, Ticks now) {
    if (!barred && neededRate <= budget(ladder)) return true;
    const bool quiet = msSince(ladder.last_bad_window, now) >= kUpIntervalMs && ladder.backoff_ms <= kInitialBackoffMs;
    if ((barred || !quiet) && msSince(ladder.last_decision, now) < ladder.backoff_ms) return false;
    ladder.probing_up = true;
    ++ladder.counters.probesUp;
    return true;
}

void up(zv_ladder& ladder, Ticks now) {
    if (ladder.step > 0) {
        const int step = ladder.step - 1;
        const double needed = minusRateAt(ladder, step) + (ladder.share < 1 ? ladder.rates.take : 0);
        if (!mayGoUp(ladder, needed, step <= ladder.barred_step, now)) return;
        ladder.step = step;
        ++ladder.counters.stepUps;
    } else {
        const double share = std::min(1.0, ladder.share / kShareFactor);
        const double minusRate = ladder.rates.codec > 0 ? minusRateAt(ladder, 0) : 0;
        const double needed = minusRate + ladder.rates.take / ladder.share * share;
        if (ladder.share >= 1 || !mayGoUp(ladder, needed, ladder.share_cut, now)) return;
        ladder.share = share;
        ++ladder.counters.shareRaises;
    }
    noteChange(ladder, true, now);
}

void leaveLastStep(zv_ladder& ladder, Ticks now) {
    --ladder.step;
    ++ladder.counters.stepUps;
    ladder.probing_up = false;
    noteChange(ladder, false, now);
}

void acceptProbe(zv_ladder& ladder) {
    ladder.probing_up = false;
    ladder.barred_step = std::min(ladder.barred_step, ladder.step - 1);
    if (ladder.step == 0) ladder.share_cut = false;
}

void decide(zv_ladder& ladder, bool edge, Ticks now) {
    if (ladder.step == kLastStep && ladder.rates.click < kHeavyClickRate) return leaveLastStep(ladder, now);
    if (ladder.probing_up && msSince(ladder.probe_start, now) >= kProbeMs) acceptProbe(ladder);
    if (edge && carriesMinus(ladder)) return downForRisingDelay(ladder, now);
    if (now < ladder.hold_until) return;

    if (ladder.congested) {
        ++ladder.counters.decisions;
        if (++ladder.down_votes >= kVotesToGoDown) down(ladder, now);
        return;
    }
    ladder.down_votes = 0;
    if (msSince(ladder.last_decision, now) >= kUpIntervalMs && !ladder.trend.isRising()) up(ladder, now);
}

} // namespace

void zv_ladder_init(zv_ladder& ladder) {
    ladder = {};
}

void zv_ladder_tx(zv_ladder& ladder, TrafficClass trafficClass, std::size_t wire_bytes, std::size_t codec_bytes,
                  std::size_t click_bytes) {
    zv_ladder::Traffic& bytes = ladder.window.bytes;
    if (trafficClass == kClassTake) bytes.take += static_cast<double>(wire_bytes);
    if (trafficClass != kClassMinus) return;
    bytes.codec += static_cast<double>(codec_bytes);
    bytes.click += static_cast<double>(click_bytes);
    bytes.rest += static_cast<double>(wire_bytes - std::min(wire_bytes, codec_bytes + click_bytes));
}

void zv_ladder_tick(zv_ladder& ladder, const zv_dgq& queue, Ticks now) {
    if (!std::exchange(ladder.started, true)) {
        ladder.last_decision = ladder.probe_start = ladder.last_bad_window = now;
        ladder.reports_seen = queue.ceiling.reports();
        return startWindow(ladder, queue, now);
    }
    observe(ladder, queue, now);
    if (msSince(ladder.window.start, now) < kWindowMs) return;

    const bool edge = std::exchange(ladder.overuse_edge, false);
    if (edge) ++ladder.counters.overuseEdges;
    closeWindow(ladder, queue, edge, now);
    decide(ladder, edge, now);
}

} // namespace zv
