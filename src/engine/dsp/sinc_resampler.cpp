#include "engine/dsp/sinc_resampler.h"

#include "engine/util/frame_ring.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <numeric>

namespace zv::dsp {
namespace {

constexpr std::int64_t kHalfLengthAtFullBandwidth = 64;
constexpr double kCutoff = 0.475;
constexpr double kKaiserBeta = 10;
constexpr std::size_t kBlocksOfHistory = 8;
constexpr std::size_t kSpareFrames = 16384;

/// The modified Bessel function of order 0, as a power series.
double besselI0(double argument) noexcept {
    constexpr int kMostTerms = 199;
    const double quarterSquare = argument * argument / 4;
    double sum = 1;
    double term = 1;
    for (int i = 1; i <= kMostTerms && term > 1e-20 * sum; ++i) {
        term *= quarterSquare / (i * i);
        sum += term;
    }
    return sum;
}

/// `position` runs from -1 to 1.
double kaiser(double position) noexcept {
    if (std::abs(position) >= 1) return 0;
    return besselI0(kKaiserBeta * std::sqrt(1 - position * position)) / besselI0(kKaiserBeta);
}

double idealLowPass(double distance, double cutoff) noexcept {
    if (std::abs(distance) < 1e-12) return 2 * cutoff;
    return std::sin(2 * std::numbers::pi * cutoff * distance) / (std::numbers::pi * distance);
}

/// In independent lanes: the compiler may not reorder one long sum, but it can put these in vector registers.
float dotProduct(std::span<const float> left, std::span<const float> right) noexcept {
    constexpr std::size_t kLanes = 8;
    std::array<float, kLanes> lanes{};
    std::size_t at = 0;
    for (; at + kLanes <= left.size(); at += kLanes) {
        for (std::size_t lane = 0; lane < kLanes; ++lane) lanes[lane] += left[at + lane] * right[at + lane];
    }
    float sum = std::accumulate(lanes.begin(), lanes.end(), 0.0F);
    for (; at < left.size(); ++at) sum += left[at] * right[at];
    return sum;
}

} // namespace

SincResampler::SincResampler(std::uint32_t fromRate, std::uint32_t toRate, std::size_t channels,
                             std::size_t blockCapacity)
    : phases_(toRate / std::gcd(fromRate, toRate)),
      step_(fromRate / std::gcd(fromRate, toRate)),
      halfLength_(ceilDivide(kHalfLengthAtFullBandwidth * std::max(fromRate, toRate), toRate)),
      ringFrames_(std::bit_ceil((taps() + blockCapacity) * kBlocksOfHistory + kSpareFrames)),
      history_(channels, std::vector<float>(ringFrames_ + taps())) {
    designFilter(std::min(1.0, static_cast<double>(toRate) / fromRate));
}

void SincResampler::designFilter(double bandwidth) {
    const auto halfLength = static_cast<double>(halfLength_);
    std::vector<double> kernel(taps());
    for (std::int64_t phase = 0; phase < phases_; ++phase) {
        const double firstDistance = static_cast<double>(phase) / static_cast<double>(phases_) + halfLength - 1;
        for (std::size_t tap = 0; tap < taps(); ++tap) {
            const double distance = firstDistance - static_cast<double>(tap);
            kernel[tap] = idealLowPass(distance, kCutoff * bandwidth) * kaiser(distance / halfLength);
        }
        const double gainAtDc = std::accumulate(kernel.begin(), kernel.end(), 0.0);
        for (const double weight : kernel) coefficients_.push_back(static_cast<float>(weight / gainAtDc));
    }
}

void SincResampler::restartAt(std::int64_t inputFrame) noexcept {
    for (std::vector<float>& ring : history_) std::ranges::fill(ring, 0.0F);
    writePosition_ = inputFrame;
}

void SincResampler::dir_push(std::size_t frames, std::span<const float> front, std::span<const float> back) noexcept {
    for (std::size_t channel = 0; channel < history_.size(); ++channel) {
        const std::span source = channel < kStereo ? front : back;
        std::vector<float>& ring = history_[channel];
        for (std::size_t frame = 0; frame < frames; ++frame) {
            const std::size_t slot = slotOf(writePosition_ + static_cast<std::int64_t>(frame));
            ring[slot] = source.empty() ? 0 : source[frame * kStereo + channel % kStereo];
            if (slot < taps()) ring[ringFrames_ + slot] = ring[slot];
        }
    }
    writePosition_ += static_cast<std::int64_t>(frames);
}

void SincResampler::dir_out(std::int64_t first, std::size_t firstChannel, std::span<float> out) const noexcept {
    for (std::size_t frame = 0; frame < out.size() / kStereo; ++frame) {
        const std::int64_t position = (first + static_cast<std::int64_t>(frame)) * step_;
        const std::int64_t before = floorDivide(position, phases_);
        const auto phase = static_cast<std::size_t>(position - before * phases_);
        const std::span kernel = std::span(coefficients_).subspan(phase * taps(), taps());
        for (std::size_t side = 0; side < kStereo; ++side) {
            const std::span ring(history_[firstChannel + side]);
            out[frame * kStereo + side] = dotProduct(kernel, ring.subspan(slotOf(before + 1 - halfLength_), taps()));
        }
    }
}

} // namespace zv::dsp
