#include "engine/memory/hop_features.h"

#include <cmath>

namespace zv::memory {
namespace {

constexpr PerCoarseBand kCoarseEdgesHz = {40, 120, 250, 500, 1000, 2000, 4000, 8000, 12'000};
constexpr double kSemitone = 1.0594630943592953;
constexpr double kSmallestCoverage = 0.95;

std::vector<BandLayout::Group> semitoneBands(std::span<const std::size_t> coarseEdges) {
    std::vector<BandLayout::Group> bands;
    for (std::size_t coarse = 0; coarse < kCoarseBands; ++coarse) {
        for (std::size_t bin = coarseEdges[coarse]; bin < coarseEdges[coarse + 1] && bands.size() < kMaxGroups;) {
            const auto next = saturatingRound<std::size_t>(static_cast<double>(bin) * kSemitone);
            bin = bands.emplace_back(BandLayout::Group{bin, std::clamp(next, bin + 1, coarseEdges[coarse + 1]), coarse})
                      .endBin;
        }
    }
    bands.back().endBin = kHopBins;
    return bands;
}

CrossBin sumOf(std::span<const CrossBin> spectrum, std::size_t firstBin, std::size_t endBin) {
    CrossBin sum;
    for (std::size_t bin = firstBin; bin < endBin; ++bin) sum += spectrum[bin];
    return sum;
}

} // namespace

BandLayout::BandLayout(const LockSettings& settings) {
    for (std::size_t band = 0; band < kCoarseBands; ++band) {
        const auto bin = saturatingRound<std::size_t>(kCoarseEdgesHz[band] * kHop / settings.rate);
        coarseEdges[band] = std::clamp<std::size_t>(bin, 1, kHopBins - 1);
    }
    coarseEdges.back() = kHopBins;

    const double widestRatio = settings.bandMerge < 1 ? kHop : std::exp2(1.0 / settings.bandMerge);
    for (const Group& band : semitoneBands(coarseEdges)) {
        const bool joins =
            !groups.empty() && groups.back().coarseBand == band.coarseBand &&
            static_cast<double>(band.endBin) <= static_cast<double>(groups.back().firstBin) * widestRatio + 0.5;
        if (joins)
            groups.back().endBin = band.endBin;
        else
            groups.push_back(band);
    }
}

HopFeatures::HopFeatures(const LockSettings& settings, LockSignals& signals) : signals_(signals), layout_(settings) {}

std::span<const CrossBin> HopFeatures::hop_feat(std::int64_t hop, std::int64_t lag, Index passStart) {
    if (hop < 0) return {};
    const Index start = hop * kHop;
    std::array<float, kHop> live;
    std::array<float, kHop> memory;

    HopRecord& record = records_[asSize(hop % kHops)];
    record.hop = hop;
    record.lag = lag;
    record.liveValid = start >= passStart && signals_.live_valid(start, start + kHop) >= kSmallestCoverage;
    record.memoryValid = record.liveValid && signals_.mem_mono(start + lag, memory);
    if (!record.memoryValid) return {};

    signals_.liveMono(start, live);
    spectrum_.fill({});
    transform_.accumulate(live, memory, spectrum_);
    sumBands(record);
    return spectrum_;
}

void HopFeatures::sumBands(HopRecord& record) const {
    for (std::size_t band = 0; band < kCoarseBands; ++band) {
        const CrossBin sum = sumOf(spectrum_, layout_.coarseEdges[band], layout_.coarseEdges[band + 1]);
        record.livePower[band] = sum.livePower;
        record.memoryPower[band] = sum.memoryPower;
        record.crossPower[band] = sum.crossReal;
    }
    for (std::size_t group = 0; group < layout_.groups.size(); ++group) {
        const CrossBin sum = sumOf(spectrum_, layout_.groups[group].firstBin, layout_.groups[group].endBin);
        record.groupLivePower[group] = static_cast<float>(sum.livePower);
        record.groupMemoryPower[group] = static_cast<float>(sum.memoryPower);
    }
}

void HopFeatures::markWithoutLive(std::int64_t hop) {
    records_[asSize(hop % kHops)] = {.hop = hop};
}

void HopFeatures::clear() {
    std::ranges::fill(records_, HopRecord());
}

const HopRecord* HopFeatures::find(std::int64_t hop) const {
    if (hop < 0) return nullptr;
    const HopRecord& record = records_[asSize(hop % kHops)];
    return record.hop == hop ? &record : nullptr;
}

const HopRecord* HopFeatures::counted(std::int64_t hop, std::int64_t lag) const {
    const HopRecord* record = find(hop);
    return record != nullptr && record->countsAt(lag) ? record : nullptr;
}

} // namespace zv::memory
