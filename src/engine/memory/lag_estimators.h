#pragma once

/// Three ways to find the lag, from wide to narrow. Their buffers are allocated once.

#include "engine/memory/cross_spectrum.h"
#include "engine/memory/hop_features.h"
#include "engine/memory/lock_signals.h"

#include <array>
#include <optional>
#include <vector>

namespace zv::memory {

/// Looks for the last window of the live track around a predicted lag: in blocks of 8 first, then to the frame.
class LagSearch {
public:
    struct Match {
        std::int64_t lag;
        double correlation;
    };

    LagSearch(const LockSettings& settings, LockSignals& signals);

    [[nodiscard]] std::optional<Match> find(Index end, std::int64_t predictedLag, double uncertainty);

private:
    /// In blocks from the start of `memory`.
    [[nodiscard]] std::optional<std::int64_t> coarseOffset(Samples memory);
    [[nodiscard]] std::int64_t fineOffset(Samples memory, std::int64_t around);

    const LockSettings& settings_;
    LockSignals& signals_;
    std::vector<float> live_;
    std::vector<float> memory_;
    std::vector<float> liveScratch_;
    std::vector<float> memoryScratch_;
    std::vector<double> scores_;
};

/// Once a second, at half the rate: would another lag within the uncertainty fit better?
class LagRecheck {
public:
    LagRecheck(const LockSettings& settings, LockSignals& signals);

    /// Over the live frames [from, end). The shift is in frames at the full rate.
    [[nodiscard]] std::optional<CorrelationPeak> measure(Index from, Index end, std::int64_t lag, double uncertainty);

private:
    static constexpr std::size_t kLength = 4096;

    const LockSettings& settings_;
    LockSignals& signals_;
    CrossSpectrum transform_{kLength};
    std::vector<CrossBin> sums_{transform_.bins()};
    std::vector<float> live_;
    std::vector<float> memory_;
};

/// Every hop: is the lag off by a few frames? Each method sums its evidence over the hops of the last second.
class ShiftMeasure {
public:
    struct Result {
        std::optional<CorrelationPeak> crossSpectrum;
        std::optional<CorrelationPeak> timeDomain;
    };

    explicit ShiftMeasure(const LockSettings& settings);

    /// `live` ends with the hop; `memory` reaches the shift range beyond it on both sides.
    [[nodiscard]] Result add(std::int64_t hop, std::span<const CrossBin> spectrum, std::size_t firstBin, Samples live,
                             Samples memory);

    /// The evidence is for one lag.
    void clear();

private:
    /// By frequency, or by shift with the cross sum in `crossReal`.
    struct Evidence {
        std::int64_t hop = -1;
        std::vector<CrossBin> values;
    };

    void correlateInTime(Samples live, Samples memory, std::span<CrossBin> byShift) const;
    [[nodiscard]] std::optional<CorrelationPeak> peakInTime(std::span<const CrossBin> byShift);

    /// Empty when fewer than half of the hops are there.
    [[nodiscard]] std::span<const CrossBin> sumRecent(const std::vector<Evidence>& ring, std::int64_t hop);

    const LockSettings& settings_;
    CrossSpectrum transform_{kHop};
    std::vector<Evidence> byFrequency_;
    std::vector<Evidence> byShift_;
    std::array<CrossBin, kHopBins> sums_;
    std::vector<double> correlation_;
};

} // namespace zv::memory
