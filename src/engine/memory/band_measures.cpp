#include "engine/memory/band_measures.h"

#include <cmath>
#include <numeric>

namespace zv::memory {
namespace {

constexpr std::int64_t kLongestWindowHops = HopFeatures::kHops - 2;
constexpr double kSignificantShare = 0.01;
constexpr double kHannPower = 0.375;
constexpr PerCoarseBand kNoWeights = {1, 1, 1, 1, 1, 1, 1, 1, 1};

/// The first coarse band of each of the four gain bands, and the end of the last.
constexpr std::array<std::size_t, 5> kGainBandEdges = {0, 2, 4, 6, kCoarseBands};

/// The hops that are measured.
struct Window {
    const HopFeatures& features;
    std::int64_t lag;
    std::int64_t first;
    std::int64_t end;

    template <class Use>
    void forEachCounted(Use use) const {
        for (std::int64_t hop = first; hop < end; ++hop) {
            if (const HopRecord* record = features.counted(hop, lag)) use(*record);
        }
    }
};

struct Powers {
    PerCoarseBand live{};
    PerCoarseBand memory{};
    PerCoarseBand shared{}; ///< The cross power, or the overlap.
    int hops = 0;
};

double sum(std::span<const double> values) {
    return std::accumulate(values.begin(), values.end(), 0.0);
}

bool isSignificant(const PerCoarseBand& powers, std::size_t band) {
    return powers[band] >= kSignificantShare * sum(powers);
}

std::int64_t env_K(const LockSettings& settings, double framesPerTick) {
    const double tempo = framesPerTick > 0 ? framesPerTick : settings.rate / 2;
    const auto frames = saturatingCast<std::int64_t>(settings.featureTicks * tempo);
    return std::clamp<std::int64_t>(std::clamp(frames, settings.featureMin, settings.featureMax) / kHop, 1,
                                    kLongestWindowHops);
}

/// After a long gap in the stream, how many hops the window must reach back further to hold enough evidence.
std::int64_t bridgeHops(const Window& window, const LockSettings& settings) {
    const std::int64_t usual = window.end - window.first;
    const std::int64_t needed = hopsToCover(settings.featureMin);
    std::int64_t walked = 0;
    std::int64_t counted = 0;
    std::int64_t sinceGap = 0;
    std::int64_t gaps = 0;
    while (walked < kLongestWindowHops - 1 && (walked < usual || counted < needed)) {
        const HopRecord* record = window.features.find(window.end - 1 - walked);
        if (record == nullptr) break;
        ++walked;
        if (record->countsAt(window.lag)) {
            ++counted;
            if (gaps == 0) ++sinceGap;
        } else if (record->liveValid ? walked > usual : ++gaps > settings.bridgeGap / kHop) {
            return 0;
        }
    }
    const bool bridges = counted >= needed && gaps > 0 && sinceGap * kHop >= settings.bridgeMin && walked > usual;
    return bridges ? walked - usual : 0;
}

Powers sumPowers(const Window& window) {
    Powers powers;
    window.forEachCounted([&](const HopRecord& record) {
        ++powers.hops;
        for (std::size_t band = 0; band < kCoarseBands; ++band) {
            powers.live[band] += record.livePower[band];
            powers.memory[band] += record.memoryPower[band];
            powers.shared[band] += record.crossPower[band];
        }
    });
    return powers;
}

double coherenceOf(const Powers& powers, bool weighted) {
    if (!weighted) return sum(powers.shared) / std::sqrt(sum(powers.live) * sum(powers.memory));
    double cross = 0;
    for (std::size_t band = 0; band < kCoarseBands; ++band) {
        if (powers.memory[band] > 0) cross += powers.shared[band] * std::sqrt(powers.live[band] / powers.memory[band]);
    }
    return cross / sum(powers.live);
}

/// The power that each group has in both signals, each hop averaged with those just before it.
Powers overlap1(const Window& window, const LockSettings& settings, const PerCoarseBand& memoryWeights) {
    const auto& groups = window.features.layout().groups;
    Powers powers;
    window.forEachCounted([&](const HopRecord& position) {
        std::array<double, kMaxGroups> live{};
        std::array<double, kMaxGroups> memory{};
        int averaged = 0;
        const Window recent{window.features, window.lag, position.hop + 1 - std::clamp(settings.overlapHops, 1, 4),
                            position.hop + 1};
        recent.forEachCounted([&](const HopRecord& record) {
            ++averaged;
            for (std::size_t group = 0; group < groups.size(); ++group) {
                live[group] += record.groupLivePower[group];
                memory[group] += record.groupMemoryPower[group] * memoryWeights[groups[group].coarseBand];
            }
        });
        for (std::size_t group = 0; group < groups.size(); ++group) {
            const std::size_t band = groups[group].coarseBand;
            powers.shared[band] += std::min(live[group], memory[group]) / averaged;
            powers.live[band] += live[group] / averaged;
            powers.memory[band] += memory[group] / averaged;
        }
        ++powers.hops;
    });
    return powers;
}

std::optional<Overlap> band_mins(const Powers& powers) {
    if (!(sum(powers.live) > 0 && sum(powers.memory) > 0)) return std::nullopt;
    Overlap overlap{sum(powers.shared) / sum(powers.memory), sum(powers.shared) / sum(powers.live), 1, 1};
    for (std::size_t band = 0; band < kCoarseBands; ++band) {
        const double ofMemory = isSignificant(powers.memory, band) ? powers.shared[band] / powers.memory[band] : 1;
        const double ofLive = isSignificant(powers.live, band) ? powers.shared[band] / powers.live[band] : 1;
        overlap.bandMax = std::min(overlap.bandMax, std::max(ofMemory, ofLive));
        overlap.bandMin = std::min({overlap.bandMin, ofMemory, ofLive});
    }
    return overlap;
}

PerCoarseBand gainWeights(const Powers& powers) {
    PerCoarseBand weights = kNoWeights;
    for (std::size_t band = 0; band < kCoarseBands; ++band) {
        if (powers.live[band] > 0 && powers.memory[band] > 0) weights[band] = powers.live[band] / powers.memory[band];
    }
    return weights;
}

GainFit fitGains(const Powers& powers, const LockSettings& settings) {
    constexpr double kMeasurableShare = 0.001;
    const auto gainOf = [&](double powerRatio) {
        const double floor = std::pow(10, settings.gainFloorDb / 10);
        const double ceiling = std::pow(10, settings.gainCeilingDb / 10);
        return static_cast<float>(std::sqrt(std::min(std::max(powerRatio, floor), ceiling)));
    };
    GainFit fit{.overall = gainOf(sum(powers.live) / sum(powers.memory))};
    for (std::size_t band = 0; band < fit.bands.size(); ++band) {
        const std::size_t width = kGainBandEdges[band + 1] - kGainBandEdges[band];
        const double live = sum(std::span(powers.live).subspan(kGainBandEdges[band], width));
        const double memory = sum(std::span(powers.memory).subspan(kGainBandEdges[band], width));
        const bool measurable =
            live >= kMeasurableShare * sum(powers.live) && memory >= kMeasurableShare * sum(powers.memory);
        fit.bands[band] = measurable ? gainOf(live / memory) : fit.overall;
    }
    return fit;
}

/// The spread of a series about its own mean.
struct Spread {
    double sum = 0;
    double squares = 0;

    void add(double value) {
        sum += value;
        squares += value * value;
    }
    [[nodiscard]] double over(int count) const { return squares - sum * sum / count; }
};

double shapeOf(const Window& window, const Powers& totals, const Powers& overlap) {
    double difference = 0;
    double energy = 0;
    for (std::size_t band = 0; band < kCoarseBands; ++band) {
        if (!isSignificant(overlap.live, band) && !isSignificant(overlap.memory, band)) continue;
        const double floor = (totals.live[band] + totals.memory[band]) * 0.001 / (2 * totals.hops) + 1e-20;
        Spread live;
        Spread memory;
        Spread between;
        window.forEachCounted([&](const HopRecord& record) {
            const double liveDb = 10 * std::log10(floor + record.livePower[band]);
            const double memoryDb = 10 * std::log10(floor + record.memoryPower[band]);
            live.add(liveDb);
            memory.add(memoryDb);
            between.add(liveDb - memoryDb);
        });
        difference += between.over(totals.hops);
        // One dB squared for each value keeps a steady sound, whose level hardly moves, from looking unlike itself.
        energy += live.over(totals.hops) + memory.over(totals.hops) + totals.hops;
    }
    return 1 - difference / (energy + 1e-12);
}

} // namespace

BandMeasures measureBands(const HopFeatures& features, const LockSettings& settings, std::int64_t lag,
                          std::int64_t endHop, double framesPerTick) {
    Window window{features, lag, endHop - env_K(settings, framesPerTick), endHop};
    BandMeasures measures{.bridgedHops = static_cast<int>(bridgeHops(window, settings))};
    window.first -= measures.bridgedHops;

    const Powers totals = sumPowers(window);
    measures.hops = totals.hops;
    if (!(sum(totals.live) > 0)) return measures;
    measures.liveLevelDb = 10 * std::log10(2 * sum(totals.live) / (totals.hops * kHannPower * kHop * kHop) + 1e-30);
    if (totals.hops * kHop < settings.featureMin || !(sum(totals.memory) > 0)) return measures;
    if (measures.liveLevelDb < settings.silenceFloorDb) {
        measures.verdict = BandMeasures::Verdict::silent;
        return measures;
    }
    measures.coherence = coherenceOf(totals, settings.weighted);

    const Powers overlap = overlap1(window, settings, kNoWeights);
    const std::optional<Overlap> plain = band_mins(overlap);
    const std::optional<Overlap> weighted =
        settings.weighted ? band_mins(overlap1(window, settings, gainWeights(overlap))) : plain;
    if (!plain || !weighted) return measures;

    measures.verdict = BandMeasures::Verdict::measured;
    measures.plain = *plain;
    measures.weighted = *weighted;
    measures.shape = shapeOf(window, totals, overlap);
    measures.gains = fitGains(overlap, settings);
    return measures;
}

std::optional<double> band_sub(const HopFeatures& features, const LockSettings& settings, std::int64_t lag,
                               std::int64_t firstHop, std::int64_t endHop, int neededHops) {
    const Powers powers = overlap1({features, lag, firstHop, endHop}, settings, kNoWeights);
    const std::optional<Overlap> overlap = band_mins(powers);
    if (!overlap || powers.hops < neededHops) return std::nullopt;
    return overlap->bandMin;
}

int levelOf(const BandMeasures& measures, double correlation, const LockSettings& settings) {
    const Overlap& plain = measures.plain;
    const Overlap& weighted = measures.weighted;
    if (correlation >= settings.level2Correlation && measures.coherence >= settings.level2Coherence &&
        measures.shape >= settings.level2Shape && std::max(plain.bandMin, weighted.bandMin) >= settings.level2BandMin)
        return 2;

    const bool overlapsAsItIs = plain.ofMemory >= settings.level1OverlapA && plain.ofLive >= settings.level1OverlapB &&
                                plain.bandMax >= settings.level1BandMax;
    const bool overlapsWeighted = settings.weighted && weighted.ofMemory >= settings.level1WeightedA &&
                                  weighted.bandMax >= settings.level1WeightedBandMax;
    const bool alike = correlation >= settings.level1Correlation && measures.shape >= settings.level1Shape &&
                       measures.coherence >= settings.level1Coherence;
    return alike && (overlapsAsItIs || overlapsWeighted) ? 1 : 0;
}

} // namespace zv::memory
