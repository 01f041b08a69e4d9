#include "engine/dsp/band_meter.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace zv::dsp {
namespace {

constexpr double kLowestHz = 20;
constexpr double kFrequencySpan = 1000;
/// From a semitone below a frequency to a semitone above it, as a share of that frequency.
constexpr double kRelativeWindow = 0.11558878;
/// The main lobe of the Hann window is about this wide.
constexpr double kNarrowestWindowBins = 3;
constexpr double kFloorPower = 1e-12;

double bandEdgeHz(std::size_t edge) noexcept {
    return kLowestHz * std::pow(kFrequencySpan, static_cast<double>(edge) / kSpectrumBands);
}

} // namespace

BandMeter::BandMeter(double rate, std::size_t transformSize)
    : binHz_(rate / static_cast<double>(transformSize)),
      plan_(kiss_fftr_alloc(static_cast<int>(transformSize), 0, nullptr, nullptr)),
      window_(transformSize),
      samples_(transformSize),
      bins_(transformSize / 2 + 1),
      cumulativePower_(transformSize / 2 + 1) {
    if (!plan_) throw std::bad_alloc();
    for (std::size_t i = 0; i < transformSize; ++i) {
        const double weight = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / transformSize);
        window_[i] = static_cast<float>(weight);
        windowEnergy_ += weight * weight;
    }
}

std::array<double, kSpectrumBands> BandMeter::measure() noexcept {
    for (std::size_t i = 0; i < samples_.size(); ++i) samples_[i] *= window_[i];
    kiss_fftr(plan_.get(), samples_.data(), bins_.data());
    accumulatePower();

    std::array<double, kSpectrumBands> levelsDb{};
    for (std::size_t band = 0; band < kSpectrumBands; ++band) levelsDb[band] = bandLevelDb(band);
    return levelsDb;
}

// Bin 0 is left out: an offset is not sound.
void BandMeter::accumulatePower() noexcept {
    const double scale = 2 / (windowEnergy_ * static_cast<double>(samples_.size()));
    for (std::size_t bin = 1; bin + 1 < cumulativePower_.size(); ++bin) {
        const double real = bins_[bin].r;
        const double imaginary = bins_[bin].i;
        cumulativePower_[bin + 1] = cumulativePower_[bin] + scale * (real * real + imaginary * imaginary);
    }
}

// A bin's power lies evenly from half a bin below its frequency to half a bin above.
double BandMeter::powerBelow(double bin) const noexcept {
    if (bin <= 0) return 0;
    const auto whole = static_cast<std::size_t>(bin + 0.5); // NOLINT(bugprone-incorrect-roundings): bin > 0 here.
    if (whole + 1 >= cumulativePower_.size()) return cumulativePower_.back();
    return std::lerp(cumulativePower_[whole], cumulativePower_[whole + 1], bin + 0.5 - static_cast<double>(whole));
}

double BandMeter::bandLevelDb(std::size_t band) const noexcept {
    const double lowBin = bandEdgeHz(band) / binHz_;
    const double highBin = bandEdgeHz(band + 1) / binHz_;
    const double centre = std::sqrt(lowBin * highBin);
    const double width = std::max(centre * kRelativeWindow, kNarrowestWindowBins);
    const double density = (powerBelow(centre + width / 2) - powerBelow(centre - width / 2)) / width;
    const double power = (highBin - lowBin) * density;
    return power > kFloorPower && std::isfinite(power) ? 10 * std::log10(power) : kSpectrumFloorDb;
}

} // namespace zv::dsp
