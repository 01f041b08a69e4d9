#include "engine/memory/lag_estimators.h"

#include <cmath>
#include <cstdlib>
#include <numeric>

namespace zv::memory {
namespace {

constexpr std::int64_t kBlock = 8;
constexpr std::int64_t kFineRange = 10;
constexpr std::int64_t kSearchPadding = 2 * kBlock;
constexpr double kSmallestCoverage = 0.9;

/// Sums each `block` samples into one. `out` may be the signal's own memory.
Samples sumBlocks(Samples signal, std::size_t block, std::span<float> out) {
    out = out.first(signal.size() / block);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const Samples part = signal.subspan(i * block, block);
        out[i] = std::accumulate(part.begin(), part.end(), 0.0F);
    }
    return out;
}

/// Differences favour the treble, whose correlation peak is sharp.
Samples differences(Samples signal, std::span<float> out) {
    std::adjacent_difference(signal.begin(), signal.end(), out.begin());
    return out.subspan(1, signal.size() - 1);
}

} // namespace

LagSearch::LagSearch(const LockSettings& settings, LockSignals& signals)
    : settings_(settings),
      signals_(signals),
      live_(asSize(settings.window)),
      memory_(asSize(settings.window + 2 * (settings.uncertaintyCap + kSearchPadding))),
      liveScratch_(live_.size()),
      memoryScratch_(memory_.size()),
      scores_(memory_.size() / kBlock) {}

std::optional<LagSearch::Match> LagSearch::find(Index end, std::int64_t predictedLag, double uncertainty) {
    const Index start = end - settings_.window;
    const std::int64_t reach = static_cast<std::int64_t>(uncertainty) / kBlock * kBlock + kSearchPadding;
    const std::span memory = std::span(memory_).first(asSize(settings_.window + 2 * reach));
    if (signals_.live_valid(start, end) < kSmallestCoverage || !signals_.mem_mono(start + predictedLag - reach, memory))
        return std::nullopt;
    signals_.liveMono(start, live_);

    const auto blocks = coarseOffset(memory.subspan(kSearchPadding, memory.size() - 2 * kSearchPadding));
    if (!blocks) return std::nullopt;
    const std::int64_t offset = fineOffset(memory, kSearchPadding + *blocks * kBlock);
    const double correlation = ncc(live_, memory.subspan(asSize(offset), live_.size()));
    if (correlation < settings_.searchAcceptance) return std::nullopt;
    return Match{predictedLag - reach + offset, correlation};
}

std::optional<std::int64_t> LagSearch::coarseOffset(Samples memory) {
    const Samples liveBlocks = sumBlocks(live_, kBlock, liveScratch_);
    const Samples memoryBlocks = sumBlocks(memory, kBlock, memoryScratch_);
    if (std::inner_product(liveBlocks.begin(), liveBlocks.end(), liveBlocks.begin(), 0.0) < 1e-12) return std::nullopt;

    const std::span scores = std::span(scores_).first(memoryBlocks.size() - liveBlocks.size() + 1);
    for (std::size_t offset = 0; offset < scores.size(); ++offset)
        scores[offset] = ncc(liveBlocks, memoryBlocks.subspan(offset, liveBlocks.size()));

    // A second peak nearly as high means a held note or a loop, in which any period fits.
    const std::int64_t best = std::ranges::max_element(scores) - scores.begin();
    const auto peakWidth =
        std::max<std::int64_t>(3, static_cast<std::int64_t>(std::ceil(settings_.rate * 0.002 / kBlock)));
    double second = 0;
    for (std::int64_t offset = 0; offset < std::ssize(scores); ++offset) {
        if (std::abs(offset - best) > peakWidth) second = std::max(second, scores[asSize(offset)]);
    }
    return scores[asSize(best)] - second >= settings_.coarseMargin ? std::optional(best) : std::nullopt;
}

std::int64_t LagSearch::fineOffset(Samples memory, std::int64_t around) {
    const Samples liveSteps = differences(live_, liveScratch_);
    const Samples memorySteps = differences(memory, memoryScratch_);
    std::array<double, 2 * kFineRange + 1> scores{};
    for (std::size_t i = 0; i < scores.size(); ++i)
        scores[i] = ncc(liveSteps, memorySteps.subspan(asSize(around - kFineRange) + i, liveSteps.size()));
    return around - kFineRange + (std::ranges::max_element(scores) - scores.begin());
}

LagRecheck::LagRecheck(const LockSettings& settings, LockSignals& signals)
    : settings_(settings), signals_(signals), live_(asSize(settings.recheckWindow)), memory_(live_.size()) {}

std::optional<CorrelationPeak> LagRecheck::measure(Index from, Index end, std::int64_t lag, double uncertainty) {
    constexpr std::int64_t kShortestWindow = 4 * kLength; // three overlapping transforms at half the rate
    constexpr double kLowestHz = 40;
    if (end - from < kShortestWindow || signals_.live_valid(from, end) < kSmallestCoverage) return std::nullopt;
    const std::span fullLive = std::span(live_).first(asSize(end - from));
    const std::span fullMemory = std::span(memory_).first(fullLive.size());
    if (!signals_.mem_mono(from + lag, fullMemory)) return std::nullopt;
    signals_.liveMono(from, fullLive);

    const Samples live = sumBlocks(fullLive, 2, fullLive);
    const Samples memory = sumBlocks(fullMemory, 2, fullMemory);
    std::ranges::fill(sums_, CrossBin());
    for (std::size_t offset = 0; offset + kLength <= live.size(); offset += kLength / 2)
        transform_.accumulate(live.subspan(offset), memory.subspan(offset), sums_);

    const auto firstBin = static_cast<std::size_t>(std::ceil(kLowestHz * kLength / (settings_.rate / 2)));
    const std::int64_t reach = std::max(static_cast<std::int64_t>(uncertainty), settings_.baseUncertainty) / 2;
    std::optional<CorrelationPeak> peak =
        transform_.peak(sums_, firstBin, std::clamp<std::int64_t>(reach, 8, kLength / 2 - 2));
    if (peak) peak->shift *= 2;
    return peak;
}

ShiftMeasure::ShiftMeasure(const LockSettings& settings)
    : settings_(settings), correlation_(asSize(2 * settings.shiftRange + 1)) {
    const bool both = settings.shiftMode != zv_ml_par::ShiftMode::on;
    const bool spectral = settings.shiftMethod == zv_ml_par::ShiftMethod::crossSpectrum;
    if (both || spectral) byFrequency_.assign(asSize(settings.shiftHops), {.values = std::vector<CrossBin>(kHopBins)});
    if (both || !spectral)
        byShift_.assign(asSize(settings.shiftHops), {.values = std::vector<CrossBin>(correlation_.size())});
}

ShiftMeasure::Result ShiftMeasure::add(std::int64_t hop, std::span<const CrossBin> spectrum, std::size_t firstBin,
                                       Samples live, Samples memory) {
    const std::size_t slot = asSize(hop % settings_.shiftHops);
    Result result;
    if (!byFrequency_.empty()) {
        if (!spectrum.empty()) byFrequency_[slot].hop = hop;
        std::ranges::copy(spectrum, byFrequency_[slot].values.begin());
        if (const auto sums = sumRecent(byFrequency_, hop); !sums.empty())
            result.crossSpectrum = transform_.peak(sums, firstBin, settings_.shiftRange);
    }
    if (!byShift_.empty()) {
        byShift_[slot].hop = hop;
        correlateInTime(live, memory, byShift_[slot].values);
        if (const auto sums = sumRecent(byShift_, hop); !sums.empty()) result.timeDomain = peakInTime(sums);
    }
    return result;
}

void ShiftMeasure::clear() {
    for (Evidence& evidence : byFrequency_) evidence.hop = -1;
    for (Evidence& evidence : byShift_) evidence.hop = -1;
}

void ShiftMeasure::correlateInTime(Samples live, Samples memory, std::span<CrossBin> byShift) const {
    const auto emphasised = [&](Samples signal, std::size_t i) {
        return signal[i] - settings_.preEmphasis * signal[i - 1];
    };
    std::ranges::fill(byShift, CrossBin());
    for (std::size_t i = asSize(std::max<std::int64_t>(std::ssize(live) - kHop, 1)); i < live.size(); ++i) {
        const double liveSample = emphasised(live, i);
        for (std::size_t shift = 0; shift < byShift.size(); ++shift) {
            const double memorySample = emphasised(memory, i + shift);
            byShift[shift] += {liveSample * memorySample, 0, liveSample * liveSample, memorySample * memorySample};
        }
    }
}

std::optional<CorrelationPeak> ShiftMeasure::peakInTime(std::span<const CrossBin> byShift) {
    constexpr double kSilence = 1e-20;
    if (!(byShift.front().livePower > kSilence)) return std::nullopt;
    std::ranges::transform(byShift, correlation_.begin(), [](const CrossBin& sum) {
        return sum.memoryPower > kSilence ? sum.crossReal / std::sqrt(sum.livePower * sum.memoryPower) : 0;
    });
    return findPeak(correlation_);
}

std::span<const CrossBin> ShiftMeasure::sumRecent(const std::vector<Evidence>& ring, std::int64_t hop) {
    const std::span sums = std::span(sums_).first(ring.front().values.size());
    std::ranges::fill(sums, CrossBin());
    std::int64_t found = 0;
    for (const Evidence& evidence : ring) {
        if (evidence.hop < 0 || evidence.hop <= hop - settings_.shiftHops) continue;
        ++found;
        for (std::size_t i = 0; i < sums.size(); ++i) sums[i] += evidence.values[i];
    }
    return 2 * found < settings_.shiftHops ? std::span<const CrossBin>() : sums;
}

} // namespace zv::memory
