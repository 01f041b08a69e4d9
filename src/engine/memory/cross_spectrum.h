#pragma once

/// Comparing the live track with memory in the frequency domain.

#include "engine/memory/lock_signals.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zv::memory {

/// One frequency of the live signal L and of memory M.
struct CrossBin {
    double crossReal = 0; ///< Of L times the conjugate of M.
    double crossImaginary = 0;
    double livePower = 0;
    double memoryPower = 0;

    CrossBin& operator+=(const CrossBin& other) {
        crossReal += other.crossReal;
        crossImaginary += other.crossImaginary;
        livePower += other.livePower;
        memoryPower += other.memoryPower;
        return *this;
    }
};

/// Where a correlation is highest. The live track matches memory at the present lag plus `shift`.
struct CorrelationPeak {
    std::int64_t shift = 0;
    double height = 0;
    double second = 0; ///< The highest value outside the peak's own slopes; `height` for a peak at the edge.
    double atZero = 0;

    [[nodiscard]] bool standsOut(double margin) const { return height - second >= margin; }
};

/// `correlation` has an odd length, with the shift 0 in its middle.
[[nodiscard]] CorrelationPeak findPeak(std::span<const double> correlation);

/// Hann-windowed transforms of one length.
class CrossSpectrum {
public:
    explicit CrossSpectrum(std::size_t length);
    ~CrossSpectrum();

    [[nodiscard]] std::size_t bins() const { return window_.size() / 2 + 1; }

    /// Adds the spectrum of one window of each signal to `sums`.
    void accumulate(Samples live, Samples memory, std::span<CrossBin> sums);

    /// Correlates by phase alone, trusting each bin from `firstBin` on as far as it is coherent. Loud bass thus
    /// counts for no more than a hi-hat, and the peak is one frame wide.
    [[nodiscard]] std::optional<CorrelationPeak> peak(std::span<const CrossBin> sums, std::size_t firstBin,
                                                      std::int64_t range);

private:
    struct Transforms;

    std::vector<float> window_;
    std::unique_ptr<Transforms> transforms_;
    std::vector<float> samples_;
    std::vector<double> correlation_;
};

} // namespace zv::memory
