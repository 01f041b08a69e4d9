#include "engine/memory/lock_hop.h"

#include "engine/util/clock.h"

#include <cstdlib>

namespace zv::memory {
namespace {

using Watchdog = zv_ml_par::Watchdog;
using ShiftMode = zv_ml_par::ShiftMode;

// Raw levels of hops that could not be measured.
constexpr int kTooLittleEvidence = -1;
constexpr int kSilent = -2;
constexpr int kNoMemory = -4;

constexpr double kSmallestCoverage = 0.5;

/// The re-check works at half the rate; smaller errors are left to the shift measure.
constexpr std::int64_t kSmallestRecheckShift = 5;

void feat_redo(zv_ml& lock) {
    const LockProgress& progress = lock.progress;
    const std::int64_t endHop = progress.hopEnd / kHop;
    for (std::int64_t hop = endHop - lock.settings.featureMax / kHop; hop < endHop; ++hop)
        lock.features.hop_feat(hop, progress.lag, progress.pass->start);
}

void changeLag(zv_ml& lock, std::int64_t lag) {
    LockProgress& progress = lock.progress;
    progress.lag = lag;
    progress.nextRecheck = progress.hopEnd;
    progress.shiftCandidate.reset();
    progress.where.wt_retarget(progress.hopEnd - lock.settings.window, lag, lock.signals.liveEnd());
    lock.diagnostics.lagUnique = false;
    lock.shift.clear();
    feat_redo(lock);
}

/// A lag that must prove itself before it is published.
void startOverWith(zv_ml& lock, std::int64_t lag) {
    LockProgress& progress = lock.progress;
    changeLag(lock, lag);
    progress.lastCorrection = lock.diagnostics.lockIndex = progress.hopEnd;
    progress.failingSince.reset();
    progress.shiftConfirmed = false;
}

class LockedHop {
public:
    explicit LockedHop(zv_ml& lock)
        : lock_(lock),
          settings_(lock.settings),
          progress_(lock.progress),
          diagnostics_(lock.diagnostics),
          end_(progress_.hopEnd),
          endHop_(end_ / kHop),
          start_(std::max(end_ - settings_.window, progress_.pass->start)) {}

    int run() {
        if (end_ - start_ < settings_.window / 2 || lock_.signals.live_valid(start_, end_) < kSmallestCoverage) {
            computeFeatures();
            return unmeasured(kTooLittleEvidence, ZeroReason::littleLive);
        }
        if (!readWindows()) return withoutMemory();

        const std::int64_t lagBefore = progress_.lag;
        if (!followShift(measureShift())) return lose(ZeroReason::shiftAmbiguous);
        if (progress_.lag != lagBefore && !readWindows()) return withoutMemory();

        correlate();
        if (!judgeBands() || !passesCorrelationWatchdog()) return lose(ZeroReason::watchdog);
        applyLastChecks();
        if (recheckMovesLag()) return zero(ZeroReason::relocked);

        if (level_ > 0) return matched();
        const bool isEvidenceAgainst = diagnostics_.rawLevel != kTooLittleEvidence && diagnostics_.rawLevel != kSilent;
        return isEvidenceAgainst ? runLossTimer() : 0;
    }

private:
    [[nodiscard]] bool settled() const { return end_ - progress_.lastCorrection >= settings_.settle; }

    int zero(ZeroReason reason) {
        diagnostics_.zeroReason = reason;
        return level_ = 0;
    }

    int unmeasured(int rawLevel, ZeroReason reason) {
        diagnostics_.rawLevel = rawLevel;
        progress_.correlation = diagnostics_.shortCorrelation = 0;
        return zero(reason);
    }

    int lose(ZeroReason reason) {
        loseLock(lock_);
        return zero(reason);
    }

    int withoutMemory() {
        unmeasured(kNoMemory, ZeroReason::noMemory);
        return runLossTimer();
    }

    int runLossTimer() {
        if (!progress_.failingSince) progress_.failingSince = end_;
        return end_ - *progress_.failingSince >= settings_.loss ? lose(ZeroReason::lossTimer) : 0;
    }

    int matched() {
        progress_.failingSince.reset();
        progress_.lastMatchingHop = end_;
        if (!progress_.shiftConfirmed) return zero(ZeroReason::shiftUnconfirmed);
        if (!settled()) return zero(ZeroReason::settling);
        diagnostics_.zeroReason = ZeroReason::none;
        progress_.lastPublished = {end_, progress_.lag, level_, static_cast<float>(progress_.correlation)};
        progress_.gains = diagnostics_.bands.gains;
        return level_;
    }

    bool readWindows() {
        const std::span live = std::span(lock_.liveWindow).first(asSize(end_ - start_));
        const std::span memory = std::span(lock_.memoryWindow).first(live.size() + asSize(2 * settings_.shiftRange));
        live_ = live;
        memory_ = memory;
        lock_.signals.liveMono(start_, live);
        return lock_.signals.mem_mono(start_ - settings_.shiftRange + progress_.lag, memory);
    }

    std::span<const CrossBin> computeFeatures() {
        const std::span<const CrossBin> spectrum =
            lock_.features.hop_feat(endHop_ - 1, progress_.lag, progress_.pass->start);
        if (!spectrum.empty()) diagnostics_.newestHop = *lock_.features.find(endHop_ - 1);
        return spectrum;
    }

    std::optional<CorrelationPeak> measureShift() {
        const std::size_t firstBin = lock_.features.layout().coarseEdges.front();
        const ShiftMeasure::Result result = lock_.shift.add(endHop_ - 1, computeFeatures(), firstBin, live_, memory_);
        diagnostics_.crossSpectrumShift = result.crossSpectrum.value_or(CorrelationPeak());
        diagnostics_.timeDomainShift = result.timeDomain.value_or(CorrelationPeak());
        return settings_.shiftMethod == zv_ml_par::ShiftMethod::crossSpectrum ? result.crossSpectrum
                                                                              : result.timeDomain;
    }

    /// Returns false when the lag has had its time to settle and is still one of several that fit.
    bool followShift(const std::optional<CorrelationPeak>& peak) {
        if (!peak) return true;
        const bool unique =
            peak->standsOut(settings_.shiftMargin) || settings_.shiftMode == ShiftMode::withoutUniqueness;
        if (settings_.shiftMode == ShiftMode::off) {
            progress_.shiftConfirmed = true;
        } else if (progress_.shiftConfirmed) {
            const bool fitsBetter = unique && peak->height - peak->atZero >= settings_.shiftMargin;
            considerCandidate(fitsBetter ? peak->shift : 0);
        } else if (settled()) {
            if (!unique) return false;
            if (peak->shift != 0) changeLag(lock_, progress_.lag + peak->shift);
            progress_.shiftConfirmed = true;
        }
        return true;
    }

    /// A confirmed lag gives way only to a shift that has been the same for the settle time.
    void considerCandidate(std::int64_t shift) {
        auto& candidate = progress_.shiftCandidate;
        if (shift == 0) {
            candidate.reset();
        } else if (!candidate || candidate->shift != shift) {
            candidate = {end_, shift};
        } else if (end_ - candidate->since >= settings_.settle) {
            startOverWith(lock_, progress_.lag + shift);
            ++diagnostics_.relocks;
        }
    }

    void correlate() {
        const Samples memory = memory_.subspan(asSize(settings_.shiftRange), live_.size());
        const auto overLast = [&](std::int64_t frames) {
            const std::size_t count = std::min(asSize(frames), live_.size());
            return ncc(live_.last(count), memory.last(count));
        };
        progress_.correlation = overLast(settings_.window);
        diagnostics_.shortCorrelation = overLast(settings_.shortWindow);
        diagnostics_.hopCorrelation = overLast(kHop);
    }

    bool bandsDisagree(std::int64_t firstHop, std::int64_t endHop, int neededHops) {
        const std::optional<double> minimum =
            band_sub(lock_.features, settings_, progress_.lag, firstHop, endHop, neededHops);
        diagnostics_.watchdogBand = minimum.value_or(-1);
        return minimum && *minimum < settings_.bandFloor;
    }

    bool everyRecentHopDisagrees() {
        for (std::int64_t hop = endHop_ - std::clamp(settings_.watchdogCount, 1, 4); hop < endHop_; ++hop) {
            if (!bandsDisagree(hop, hop + 1, 1)) return false;
        }
        return true;
    }

    /// Sets the raw level. Returns false when the watchdog fires.
    bool judgeBands() {
        const BandMeasures& bands = diagnostics_.bands =
            measureBands(lock_.features, settings_, progress_.lag, endHop_, progress_.pass->tempo());
        if (bands.bridgedHops > 0) ++diagnostics_.bridges;
        if (bands.verdict != BandMeasures::Verdict::measured) {
            const bool silent = bands.verdict == BandMeasures::Verdict::silent;
            diagnostics_.rawLevel = silent ? kSilent : kTooLittleEvidence;
            zero(silent ? ZeroReason::silence : ZeroReason::tooFewHops);
            return true;
        }
        if (settings_.watchdog == Watchdog::bandsPerHop && everyRecentHopDisagrees()) return false;

        const bool muted = settings_.watchdog == Watchdog::muteOnBands &&
                           bandsDisagree(endHop_ - hopsToCover(settings_.shortWindow) - 1, endHop_, 2);
        level_ = diagnostics_.rawLevel = muted ? 0 : levelOf(bands, progress_.correlation, settings_);
        if (level_ == 0) zero(ZeroReason::measures);
        return true;
    }

    bool passesCorrelationWatchdog() {
        const Watchdog mode = settings_.watchdog;
        if (mode != Watchdog::shortCorrelation && mode != Watchdog::shortCorrelationAndBands) return true;
        const bool suspect = diagnostics_.rawLevel != kSilent && diagnostics_.shortCorrelation < settings_.shortFloor &&
                             lock_.signals.live_valid(end_ - settings_.shortWindow, end_) >= kSmallestCoverage;
        const bool counts = suspect && (bandsDisagree(endHop_ - 1, endHop_, 1) || mode == Watchdog::shortCorrelation);
        progress_.watchdogHops = counts ? progress_.watchdogHops + 1 : 0;
        return progress_.watchdogHops < std::max(settings_.watchdogCount, 1);
    }

    void applyLastChecks() {
        if (level_ == 0) return;
        if (diagnostics_.shortCorrelation < settings_.shortFloor)
            zero(ZeroReason::shortCorrelation);
        else if (settings_.lagTolerance > 0 &&
                 std::abs(progress_.lag - progress_.pass->predictedLag) > settings_.lagTolerance)
            zero(ZeroReason::lagTolerance);
    }

    bool recheckMovesLag() {
        if (settings_.recheckWindow < 1 || end_ < progress_.nextRecheck) return false;
        progress_.nextRecheck = end_ + settings_.settle;
        const Index from = std::max(end_ - settings_.recheckWindow, progress_.pass->start);
        const std::optional<CorrelationPeak> peak =
            lock_.recheck.measure(from, end_, progress_.lag, progress_.pass->uncertainty);
        if (!peak) return false;

        ++diagnostics_.rechecks;
        diagnostics_.recheck = *peak;
        diagnostics_.lagUnique = peak->standsOut(settings_.recheckMargin);
        if (!diagnostics_.lagUnique) ++diagnostics_.rechecksAmbiguous;
        if (!diagnostics_.lagUnique || std::abs(peak->shift) < kSmallestRecheckShift) return false;

        startOverWith(lock_, progress_.lag + peak->shift);
        ++diagnostics_.relocks;
        ++diagnostics_.recheckCorrections;
        return true;
    }

    zv_ml& lock_;
    const LockSettings& settings_;
    LockProgress& progress_;
    zv_ml_diag& diagnostics_;
    const Index end_;
    const std::int64_t endHop_;
    const Index start_;

    Samples live_;
    Samples memory_; ///< Reaches the shift range beyond `live_` on both sides.
    int level_ = 0;
};

} // namespace

void searchHop(zv_ml& lock) {
    LockProgress& progress = lock.progress;
    const Pass& pass = *progress.pass;
    lock.diagnostics.zeroReason = ZeroReason::searching;
    if (progress.hopEnd < progress.nextSearch) return;
    progress.nextSearch = progress.hopEnd + lock.settings.searchPeriod;

    const Stopwatch stopwatch(lock.diagnostics.searches);
    if (progress.hopEnd - lock.settings.window < pass.start) return;
    const std::optional<LagSearch::Match> match =
        lock.search.find(progress.hopEnd, pass.predictedLag, pass.uncertainty);
    if (!match) return;
    progress.phase = LockPhase::lock;
    progress.correlation = match->correlation;
    ++lock.diagnostics.locks;
    startOverWith(lock, match->lag);
}

int lockedHop(zv_ml& lock) {
    return LockedHop(lock).run();
}

void loseLock(zv_ml& lock) {
    lock.progress.phase = LockPhase::loss;
    lock.progress.forgetEvidence();
    ++lock.diagnostics.losses;
}

Stopwatch::Stopwatch(zv_ml_diag::Timing& timing) : timing_(timing), start_(zv_now()) {}

Stopwatch::~Stopwatch() {
    const auto nanoseconds = static_cast<std::uint64_t>(ticksToSeconds(zv_now() - start_) * 1e9);
    ++timing_.runs;
    timing_.totalNs += nanoseconds;
    timing_.longestNs = std::max(timing_.longestNs, nanoseconds);
}

} // namespace zv::memory
