#include "engine/memory/lock.h"

#include "engine/memory/lock_hop.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

namespace zv {

using namespace memory;

namespace {

/// After a longer leap of the stream the hops in between are not worth deciding on.
constexpr std::int64_t kLongestCatchUp = 128 * kHop;

/// Readers compare the correlation that they are shown, so it carries no more digits than are worth comparing.
float inMillionths(double correlation) {
    return static_cast<float>(std::round(correlation * 1e6) / 1e6);
}

zv_ml_state stateOf(const LockProgress& progress, int level) {
    const WhereTable::Entry* open = progress.where.openEntry();
    return {.level = level,
            .phase = progress.phase,
            .lag = progress.phase == LockPhase::lock ? progress.lag : kNone,
            .passLag = open != nullptr ? open->lag : kNone,
            .hopIndex = progress.hopEnd,
            .correlation = inMillionths(progress.correlation),
            .passId = open != nullptr ? open->id : 0,
            .gainsValid = progress.gains.has_value(),
            .gains = progress.gains.value_or(GainFit()),
            .tail = progress.tail};
}

/// Something other than a hop has happened, and earlier evidence no longer speaks for what follows.
void publishBreak(zv_ml& lock) {
    lock.history.publish(stateOf(lock.progress, 0), false);
}

void processHop(zv_ml& lock) {
    const Stopwatch stopwatch(lock.diagnostics.hops);
    int level = 0;
    if (!lock.progress.pass)
        lock.diagnostics.zeroReason = ZeroReason::noPass;
    else if (lock.progress.phase == LockPhase::lock)
        level = lockedHop(lock);
    else
        searchHop(lock);
    lock.history.publish(stateOf(lock.progress, level), true);
}

void skipHopsBeforeLeap(zv_ml& lock) {
    const Index liveEnd = lock.signals.liveEnd();
    if (liveEnd - lock.progress.nextHopEnd <= kLongestCatchUp) return;
    const std::int64_t lastHop = liveEnd / kHop - 1;
    for (std::int64_t hop = std::max(lock.progress.nextHopEnd / kHop - 1, lastHop - HopFeatures::kHops); hop < lastHop;
         ++hop)
        lock.features.markWithoutLive(hop);
    lock.progress.nextHopEnd = (lastHop + 1) * kHop;
}

/// Returns whether the tick has an anchor.
bool predictFromAnchor(zv_ml& lock, const GridTick& tick) {
    const std::optional<Place> place = lock.anchorOf(tick.tick);
    if (!place) return false;
    lock.progress.pass->predictedLag = *place - tick.index;
    lock.progress.pass->uncertainty = static_cast<double>(lock.settings.baseUncertainty);
    return true;
}

/// Tick 0 lies at place 0.
void predictFromTempo(zv_ml& lock, const GridTick& tick) {
    const LockSettings& settings = lock.settings;
    const double place = lock.progress.tempo.refine(tick.framesPerTick(), settings) * static_cast<double>(tick.tick);
    Pass& pass = *lock.progress.pass;
    pass.predictedLag = std::min(saturatingRound<Place>(place), kLargestPosition) - tick.index;
    pass.uncertainty = std::min(place * settings.uncertaintySlope + static_cast<double>(settings.baseUncertainty),
                                static_cast<double>(settings.uncertaintyCap));
}

void pass_start(zv_ml& lock, const GridTick& tick) {
    LockProgress& progress = lock.progress;
    progress.pass = Pass{.start = tick.index, .lastTick = tick};
    progress.pass->line.add(tick);
    if (!predictFromAnchor(lock, tick)) predictFromTempo(lock, tick);

    progress.lastMatchingHop = tick.index;
    progress.nextSearch = kNone;
    progress.lastPublished.level = 0;
    if (progress.phase != LockPhase::loss) progress.phase = LockPhase::search;
    progress.where.open(tick.index + lock.settings.passMargin, progress.pass->predictedLag);
}

void pass_end_at(zv_ml& lock, Index end) {
    LockProgress& progress = lock.progress;
    progress.where.close(end);
    progress.tempo.learn(*progress.pass);
    progress.pass.reset();
    progress.forgetEvidence();
    if (progress.phase != LockPhase::loss) progress.phase = LockPhase::noPass;
}

/// The pass is known to have lasted until its last tick, or for as long as it sounded right.
void pass_end(zv_ml& lock) {
    const LockProgress& progress = lock.progress;
    pass_end_at(lock, std::max(progress.pass->lastTick.index - lock.settings.passMargin,
                               progress.lastMatchingHop - lock.settings.shortWindow - kHop));
}

void tail_take(zv_ml& lock) {
    LockProgress& progress = lock.progress;
    const LockProgress::GoodHop& good = progress.lastPublished;
    progress.tail = {};
    if (progress.phase != LockPhase::lock || good.level == 0 || good.lag != progress.lag ||
        good.index <= progress.pass->start)
        return;
    progress.tail = {.level = good.level,
                     .lag = good.lag,
                     .confirmedUntil = good.index,
                     .validUntil = std::min(lock.signals.liveEnd(), good.index),
                     .correlation = good.correlation};
}

void stop(zv_ml& lock) {
    if (lock.progress.pass) {
        tail_take(lock);
        pass_end(lock);
    }
    lock.progress.phase = LockPhase::noPass;
    publishBreak(lock);
}

void joinPass(zv_ml& lock, const GridTick& tick) {
    LockProgress& progress = lock.progress;
    Pass& pass = *progress.pass;
    pass.line.add(tick);
    pass.lastTick = tick;
    predictFromAnchor(lock, tick);

    const std::int64_t allowed = static_cast<std::int64_t>(pass.uncertainty) + lock.settings.baseUncertainty;
    if (progress.phase != LockPhase::lock || std::abs(pass.predictedLag - progress.lag) <= allowed) return;
    loseLock(lock);
    publishBreak(lock);
}

} // namespace

zv_ml::zv_ml(const zv_ml_par& parameters, ReadFunction read, AnchorFunction anchor)
    : settings(parameters),
      anchorOf(std::move(anchor)),
      signals(std::move(read)),
      features(settings, signals),
      search(settings, signals),
      recheck(settings, signals),
      shift(settings),
      liveWindow(asSize(settings.window)),
      memoryWindow(asSize(settings.window + 2 * settings.shiftRange)) {}

std::unique_ptr<zv_ml> zv_ml_new(const zv_ml_par& parameters, ReadFunction read, AnchorFunction anchor) {
    try {
        return std::make_unique<zv_ml>(parameters, std::move(read), std::move(anchor));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void zv_ml_reset(zv_ml& lock) {
    lock.progress = {};
    lock.signals.clear();
    lock.features.clear();
    lock.diagnostics.shortCorrelation = 0;
    publishBreak(lock);
}

void zv_ml_feed(zv_ml& lock, Index index, std::span<const Frame> frames) {
    LockProgress& progress = lock.progress;
    if (index < 0 || frames.empty() || !lock.signals.feed(index, frames)) return;
    if (progress.nextHopEnd == kNone) progress.nextHopEnd = (index / kHop + 1) * kHop;
    skipHopsBeforeLeap(lock);
    for (; progress.nextHopEnd <= lock.signals.liveEnd(); progress.nextHopEnd += kHop) {
        progress.hopEnd = progress.nextHopEnd;
        processHop(lock);
    }
}

void zv_ml_grid(zv_ml& lock, const GridTick& tick) {
    LockProgress& progress = lock.progress;
    if (!tick.rolls()) return stop(lock);
    if (tick.index < progress.largestJump) return;
    if (!progress.tail.held) progress.tail = {};

    if (const std::optional<Pass>& pass = progress.pass) {
        if (tick.index == pass->lastTick.index && tick.tick == pass->lastTick.tick) return;
        if (pass->isContinuedBy(tick, lock.settings)) return joinPass(lock, tick);
        ++lock.diagnostics.passChanges;
        progress.tail = {};
        pass_end(lock);
    }
    pass_start(lock, tick);
    publishBreak(lock);
}

void zv_ml_jump(zv_ml& lock, Index index) {
    LockProgress& progress = lock.progress;
    progress.largestJump = std::max(progress.largestJump, index);
    if (progress.pass) {
        const Index end = index - lock.settings.passMargin;
        tail_take(lock);
        progress.tail.validUntil = std::min(progress.tail.validUntil, end);
        progress.tail.held = true;
        if (progress.tail.validUntil <= progress.pass->start) progress.tail = {};
        pass_end_at(lock, end);
    }
    ++lock.diagnostics.passChanges;
    publishBreak(lock);
}

std::optional<Location> zv_ml_where(const zv_ml& lock, Index index) {
    return lock.progress.where.locate(index);
}

zv_ml_diag zv_ml_diag_get(const zv_ml& lock) {
    const LockProgress& progress = lock.progress;
    zv_ml_diag diagnostics = lock.diagnostics;
    diagnostics.correlation = progress.correlation;
    diagnostics.hopIndex = progress.hopEnd;
    diagnostics.shiftConfirmed = progress.shiftConfirmed;
    if (progress.pass) {
        diagnostics.predictedLag = progress.pass->predictedLag;
        diagnostics.uncertainty = progress.pass->uncertainty;
    }
    return diagnostics;
}

zv_ml_state zv_ml_get(const zv_ml& lock) noexcept {
    return lock.history.latest();
}

std::optional<zv_ml_state> zv_ml_get_at(const zv_ml& lock, Index index) noexcept {
    return lock.history.at(index);
}

} // namespace zv
