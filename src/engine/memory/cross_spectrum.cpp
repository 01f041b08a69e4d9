#include "engine/memory/cross_spectrum.h"

#include <cmath>
#include <complex>
#include <kiss_fftr.h>
#include <new>
#include <numbers>

namespace zv::memory {

struct CrossSpectrum::Transforms {
    struct PlanDeleter {
        void operator()(kiss_fftr_state* plan) const { kiss_fftr_free(plan); }
    };
    using Plan = std::unique_ptr<kiss_fftr_state, PlanDeleter>;

    explicit Transforms(std::size_t length)
        : forward(kiss_fftr_alloc(static_cast<int>(length), 0, nullptr, nullptr)),
          inverse(kiss_fftr_alloc(static_cast<int>(length), 1, nullptr, nullptr)),
          live(length / 2 + 1),
          memory(live.size()),
          weighted(live.size()) {
        if (!forward || !inverse) throw std::bad_alloc();
    }

    Plan forward;
    Plan inverse;
    std::vector<kiss_fft_cpx> live;
    std::vector<kiss_fft_cpx> memory;
    std::vector<kiss_fft_cpx> weighted;
};

CorrelationPeak findPeak(std::span<const double> correlation) {
    const auto top = std::ranges::max_element(correlation);
    const auto middle = correlation.begin() + std::ssize(correlation) / 2;
    CorrelationPeak peak{top - middle, *top, *top, *middle};
    if (top == correlation.begin() || top == correlation.end() - 1) return peak;

    auto left = top;
    auto right = top + 1;
    while (left != correlation.begin() && left[-1] <= left[0]) --left;
    while (right != correlation.end() && right[0] <= right[-1]) ++right;
    peak.second = -2;
    for (auto value = correlation.begin(); value != correlation.end(); ++value) {
        if (value < left || value >= right) peak.second = std::max(peak.second, *value);
    }
    return peak;
}

CrossSpectrum::CrossSpectrum(std::size_t length)
    : window_(length), transforms_(std::make_unique<Transforms>(length)), samples_(length), correlation_(length) {
    for (std::size_t i = 0; i < length; ++i) {
        const double phase = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(length);
        window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(phase));
    }
}

CrossSpectrum::~CrossSpectrum() = default;

void CrossSpectrum::accumulate(Samples live, Samples memory, std::span<CrossBin> sums) {
    const auto fft = [&](Samples signal, std::vector<kiss_fft_cpx>& spectrum) {
        for (std::size_t i = 0; i < window_.size(); ++i) samples_[i] = window_[i] * signal[i];
        kiss_fftr(transforms_->forward.get(), samples_.data(), spectrum.data());
    };
    fft(live, transforms_->live);
    fft(memory, transforms_->memory);
    for (std::size_t bin = 0; bin < bins(); ++bin) {
        const std::complex<double> liveBin(transforms_->live[bin].r, transforms_->live[bin].i);
        const std::complex<double> memoryBin(transforms_->memory[bin].r, transforms_->memory[bin].i);
        const std::complex<double> cross = liveBin * std::conj(memoryBin);
        sums[bin] += {cross.real(), cross.imag(), std::norm(liveBin), std::norm(memoryBin)};
    }
}

std::optional<CorrelationPeak> CrossSpectrum::peak(std::span<const CrossBin> sums, std::size_t firstBin,
                                                   std::int64_t range) {
    CrossBin total;
    for (const CrossBin& bin : sums) total += bin;
    const double negligiblePower = std::max(1e-12 * total.livePower * total.memoryPower, 1e-30);

    std::vector<kiss_fft_cpx>& weighted = transforms_->weighted;
    std::ranges::fill(weighted, kiss_fft_cpx{});
    double weightSum = 0;
    for (std::size_t bin = firstBin; bin < bins(); ++bin) {
        const CrossBin& sum = sums[bin];
        const double power = sum.livePower * sum.memoryPower;
        const double magnitude = std::hypot(sum.crossReal, sum.crossImaginary);
        if (!(power > negligiblePower && magnitude > 0)) continue;
        const double coherence = std::min(magnitude * magnitude / power, 1.0);
        // Conjugated, so that a positive shift means a later place in memory.
        weighted[bin] = {static_cast<float>(sum.crossReal * coherence / magnitude),
                         static_cast<float>(-sum.crossImaginary * coherence / magnitude)};
        weightSum += bin == bins() - 1 ? coherence : 2 * coherence;
    }
    if (!(weightSum > 0)) return std::nullopt;

    kiss_fftri(transforms_->inverse.get(), weighted.data(), samples_.data());
    for (std::int64_t shift = -range; shift <= range; ++shift)
        correlation_[asSize(shift + range)] =
            samples_[asSize(shift + std::ssize(samples_)) % samples_.size()] / weightSum;
    return findPeak(std::span(correlation_).first(asSize(2 * range + 1)));
}

} // namespace zv::memory
