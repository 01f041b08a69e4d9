#pragma once

/// The band powers of each hop of the live track, and of memory at the lag in force.

#include "engine/memory/cross_spectrum.h"
#include "engine/memory/lock_parameters.h"
#include "engine/memory/lock_signals.h"

#include <array>
#include <span>
#include <vector>

namespace zv::memory {

inline constexpr std::size_t kCoarseBands = 9;
inline constexpr std::size_t kMaxGroups = 128;
inline constexpr std::size_t kHopBins = kHop / 2 + 1;

using PerCoarseBand = std::array<double, kCoarseBands>;

/// Coarse bands are about an octave wide. Groups divide them into semitones, merged to a sixth of an octave.
struct BandLayout {
    struct Group {
        std::size_t firstBin;
        std::size_t endBin;
        std::size_t coarseBand;
    };

    explicit BandLayout(const LockSettings& settings);

    std::array<std::size_t, kCoarseBands + 1> coarseEdges{};
    std::vector<Group> groups;
};

struct HopRecord {
    std::int64_t hop = -1;
    std::int64_t lag = kNone;
    bool liveValid = false;
    bool memoryValid = false;
    PerCoarseBand livePower{};
    PerCoarseBand memoryPower{};
    PerCoarseBand crossPower{};
    std::array<float, kMaxGroups> groupLivePower{};
    std::array<float, kMaxGroups> groupMemoryPower{};

    [[nodiscard]] bool countsAt(std::int64_t presentLag) const { return liveValid && memoryValid && lag == presentLag; }
};

class HopFeatures {
public:
    /// Records stay valid for this many hops.
    static constexpr std::int64_t kHops = 512;

    HopFeatures(const LockSettings& settings, LockSignals& signals);

    /// Returns the hop's spectrum until the next call; empty when live sound or memory is missing.
    std::span<const CrossBin> hop_feat(std::int64_t hop, std::int64_t lag, Index passStart);

    void markWithoutLive(std::int64_t hop);
    void clear();

    /// Null when the hop was never seen or is forgotten.
    [[nodiscard]] const HopRecord* find(std::int64_t hop) const;

    /// Null unless the hop has both signals at this lag.
    [[nodiscard]] const HopRecord* counted(std::int64_t hop, std::int64_t lag) const;

    [[nodiscard]] const BandLayout& layout() const { return layout_; }

private:
    void sumBands(HopRecord& record) const;

    LockSignals& signals_;
    BandLayout layout_;
    CrossSpectrum transform_{kHop};
    std::vector<HopRecord> records_{kHops};
    std::array<CrossBin, kHopBins> spectrum_;
};

} // namespace zv::memory
