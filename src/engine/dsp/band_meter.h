#pragma once

#include "engine/dsp/spectrum_analyzer.h"

#include <kiss_fftr.h>

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace zv::dsp {

inline constexpr double kSpectrumFloorDb = -120;

/// Measures the level of each analyzer band in a stretch of samples. Only the constructor allocates.
class BandMeter {
public:
    BandMeter(double rate, std::size_t transformSize);

    /// To be filled with the stretch before each `measure`.
    [[nodiscard]] std::span<float> samples() noexcept { return samples_; }

    [[nodiscard]] std::array<double, kSpectrumBands> measure() noexcept;

private:
    void accumulatePower() noexcept;
    [[nodiscard]] double powerBelow(double bin) const noexcept;
    [[nodiscard]] double bandLevelDb(std::size_t band) const noexcept;

    struct PlanDeleter {
        void operator()(kiss_fftr_state* plan) const noexcept { kiss_fftr_free(plan); }
    };

    double binHz_;
    std::unique_ptr<kiss_fftr_state, PlanDeleter> plan_;
    std::vector<float> window_;
    double windowEnergy_ = 0;
    std::vector<float> samples_;
    std::vector<kiss_fft_cpx> bins_;
    std::vector<double> cumulativePower_; ///< Entry k is the power of the bins below k.
};

} // namespace zv::dsp
