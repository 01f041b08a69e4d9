#include "engine/link/datagram_pacing.h"

#include "engine/link/datagram_queue.h"

#include <algorithm>

namespace zv {
namespace {

constexpr double kIntervalSeconds = 0.1;
constexpr Ticks kIntervalTicks = ticksFromSeconds(kIntervalSeconds);
static_assert(kIntervalTicks > 0);
constexpr double kMinRttWindowSeconds = 10;
/// Until the first measurements are in, the sender is neither paced nor held by the window.
constexpr double kWarmUpSeconds = 2;
constexpr double kMinWindow = 64;
constexpr double kWindowMargin = 16;
constexpr double kAckAllowanceMs = 25;
constexpr double kRelayShare = 0.9;
constexpr double kSaturatedShare = 0.9;
/// How many datagrams may go back to back after a pause.
constexpr double kBurst = 2;
constexpr double kSizeSmoothing = 16;

double datagramBytes(const DatagramPacing& pacing) {
    return pacing.overheadBytes + (pacing.averageBytes > 0 ? pacing.averageBytes : kMaxQueueMessageBytes);
}

/// Moves a schedule on by `cost`, keeping at most `credit` of unused time.
Ticks scheduleNext(Ticks next, Ticks now, double creditSeconds, double costSeconds) {
    return std::max(next, ticksSince(ticksFromSeconds(creditSeconds), now)) + ticksFromSeconds(costSeconds);
}

double bandwidthSample(const zv_dgq& queue) {
    const DatagramPacing& pacing = queue.pacing;
    const DatagramPacing::Interval& interval = pacing.interval;
    if (!pacing.on) return interval.acknowledged / kIntervalSeconds;
    // A sender with too little to send has learnt nothing about the path's limit.
    const bool idle = interval.acknowledged == 0 && queue.inFlight == 0;
    if (!idle && interval.acknowledgedAppLimited == 0) return interval.bestDeliveryRate;
    return std::max(interval.bestDeliveryRate, std::ranges::max(pacing.bandwidthSamples));
}

double demandSample(const DatagramPacing& pacing) {
    const double offered = pacing.interval.put / kIntervalSeconds;
    // When pacing was the limit, the real demand is higher than what got through.
    const bool saturated =
        pacing.rate > 0 && pacing.interval.refusedByPacing && offered >= kSaturatedShare * pacing.rate;
    return saturated ? std::max(offered, pacing.bw) : offered;
}

void closeIntervals(zv_dgq& queue, Ticks now) {
    DatagramPacing& pacing = queue.pacing;
    if (pacing.intervalStart == 0) pacing.intervalStart = pacing.minRttWindowStart = now;
    const std::size_t elapsed = ticksSince(pacing.intervalStart, now) / kIntervalTicks;
    if (elapsed == 0) return;

    const bool longPause = elapsed >= pacing.bandwidthSamples.size();
    if (longPause) pacing.bandwidthSamples = {};
    pacing.intervalStart = longPause ? now : pacing.intervalStart + elapsed * kIntervalTicks;

    // One more than the longest ring holds is enough to push everything old out of it.
    for (std::size_t left = std::min(elapsed, pacing.demandSamples.size() + 1); left > 0; --left) {
        pacing.bandwidthSamples[pacing.intervals % pacing.bandwidthSamples.size()] = bandwidthSample(queue);
        if (pacing.on) pacing.demandSamples[pacing.intervals % pacing.demandSamples.size()] = demandSample(pacing);
        pacing.interval = {};
        ++pacing.intervals;
    }
    pacing.demand = std::ranges::max(pacing.demandSamples);
}

void updateMinRtt(DatagramPacing& pacing, Ticks now) {
    if (ticksToSeconds(ticksSince(pacing.minRttWindowStart, now)) >= kMinRttWindowSeconds) {
        pacing.minRttPrevious = pacing.minRttCurrent;
        pacing.minRttCurrent = DatagramPacing::kNoRtt;
        pacing.minRttWindowStart = now;
    }
    pacing.minRtt = std::min(pacing.minRttCurrent, pacing.minRttPrevious);
}

std::uint32_t measuredWindow(const DatagramPacing& pacing) {
    if (pacing.bw <= 0 || pacing.minRtt == DatagramPacing::kNoRtt) return DatagramPacing::kMaxWindow;
    const double inFlight = pacing.bw * (pacing.minRtt + kAckAllowanceMs) / 1000;
    return static_cast<std::uint32_t>(
        std::clamp<double>(2 * inFlight + kWindowMargin, kMinWindow, DatagramPacing::kMaxWindow));
}

double measuredRate(const zv_dgq& queue) {
    const DatagramPacing& pacing = queue.pacing;
    double wanted = queue.afterStall ? std::max(pacing.bw, pacing.demand) : pacing.demand;
    if (!pacing.on || wanted <= 0) return 0;
    if (pacing.bw > 0) wanted = std::min(wanted, pacing.bw);
    wanted *= kPacingGain;
    if (queue.ceiling.value() > 0) wanted = std::min(wanted, queue.ceiling.value());
    return std::max(wanted, kMinDatagramRate);
}

double sp_ceil(const zv_dgq& queue) {
    const DatagramPacing& pacing = queue.pacing;
    if (!pacing.on || pacing.rate <= 0) return 0;
    const double size = datagramBytes(pacing);
    double pathBytes = pacing.bw * size;
    if (pacing.relayCapBytes > 0) pathBytes = std::min(pathBytes, kRelayShare * pacing.relayCapBytes);
    if (queue.ceiling.value() > 0) pathBytes = std::min(pathBytes, queue.ceiling.value() * size);
    return std::max(pacing.rate * size, pathBytes);
}

} // namespace

void bw_tick(zv_dgq& queue, Ticks now) {
    DatagramPacing& pacing = queue.pacing;
    closeIntervals(queue, now);
    pacing.bw = std::ranges::max(pacing.bandwidthSamples);
    if (now < pacing.bwHeldUntil) pacing.bw = std::max(pacing.bw, pacing.bwAtStall);
    updateMinRtt(pacing, now);

    const bool warm = pacing.firstLiveSend != 0 && now >= pacing.firstLiveSend + ticksFromSeconds(kWarmUpSeconds);
    pacing.window = warm ? measuredWindow(pacing) : DatagramPacing::kMaxWindow;
    pacing.rate = warm ? measuredRate(queue) : 0;
    rl_clamp(queue);
}

void rl_clamp(zv_dgq& queue) {
    DatagramPacing& pacing = queue.pacing;
    pacing.relayRate = 0;
    if (pacing.on && pacing.relayCapBytes > 0) {
        pacing.relayRate = std::max(kMinDatagramRate, kRelayShare * pacing.relayCapBytes / datagramBytes(pacing));
        if (pacing.rate == 0 || pacing.rate > pacing.relayRate) pacing.rate = pacing.relayRate;
    }
    pacing.spareCeilingBytes = sp_ceil(queue);
}

void sp_step(DatagramPacing& pacing, std::size_t messageBytes, Ticks now) {
    if (pacing.spareCeilingBytes <= 0) return;
    const double secondsPerByte = 1 / pacing.spareCeilingBytes;
    pacing.nextSpare = scheduleNext(pacing.nextSpare, now, kBurst * datagramBytes(pacing) * secondsPerByte,
                                    (pacing.overheadBytes + static_cast<double>(messageBytes)) * secondsPerByte);
}

bool paceLiveSend(DatagramPacing& pacing, std::size_t messageBytes, Ticks now) {
    if (pacing.firstLiveSend == 0) pacing.firstLiveSend = now;
    if (pacing.relayCapBytes > 0) {
        pacing.averageBytes += (static_cast<double>(messageBytes) - pacing.averageBytes) / kSizeSmoothing;
    }
    if (!pacing.on) return false;
    sp_step(pacing, messageBytes, now);
    if (pacing.rate <= 0) return false;

    const double spacingSeconds = 1 / pacing.rate;
    const bool appLimited = !pacing.refused && pacing.nextSend + ticksFromSeconds(spacingSeconds) < now;
    pacing.nextSend = scheduleNext(pacing.nextSend, now, kBurst * spacingSeconds, spacingSeconds);
    pacing.refused = false;
    return appLimited;
}

} // namespace zv
