#include "support/audio/signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zv::test {
namespace {

constexpr double kTurn = 2 * std::numbers::pi;

} // namespace

Samples tone(double hertz, double amplitude, double rate, std::size_t frames, double first) {
    Samples signal(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        signal[i] = static_cast<float>(amplitude * std::cos(kTurn * hertz * (first + i) / rate));
    }
    return signal;
}

// Under a Hann window, so that the signal need not hold a whole number of periods.
std::complex<double> toneIn(std::span<const float> signal, double hertz, double rate, double first) {
    std::complex<double> sum;
    for (std::size_t i = 0; i < signal.size(); ++i) {
        const double weight = 1 - std::cos(kTurn * i / signal.size());
        sum += weight * signal[i] * std::polar(1.0, -kTurn * hertz * (first + i) / rate);
    }
    return sum * (2.0 / signal.size());
}

Samples interleaved(std::span<const float> left, std::span<const float> right) {
    Samples stereo;
    for (std::size_t i = 0; i < left.size(); ++i) stereo.insert(stereo.end(), {left[i], right[i]});
    return stereo;
}

Samples sideOf(std::span<const float> stereo, std::size_t side) {
    Samples signal;
    for (std::size_t at = side; at < stereo.size(); at += 2) signal.push_back(stereo[at]);
    return signal;
}

double peakOf(std::span<const float> signal) {
    return signal.empty() ? 0 : std::abs(signal[peakPosition(signal)]);
}

std::size_t peakPosition(std::span<const float> signal) {
    return std::ranges::max_element(signal, {}, [](float sample) { return std::abs(sample); }) - signal.begin();
}

double rmsOf(std::span<const float> signal) {
    double squares = 0;
    for (const double sample : signal) squares += sample * sample;
    return std::sqrt(squares / signal.size());
}

double decibels(double gain) {
    return 20 * std::log10(gain);
}

} // namespace zv::test
