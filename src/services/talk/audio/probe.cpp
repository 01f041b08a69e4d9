#include "services/talk/audio/probe.h"

#include "os/clock.h"
#include "runtime/c_locale.h"
#include "services/talk/audio/audio_device.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>

namespace zv {
namespace {

constexpr double kLowToneHertz = 1000;
constexpr double kHighToneHertz = 2500;
/// Room for the longest line: a time and two magnitudes of a block of the largest floats.
constexpr std::size_t kLineBytes = 192;

/// Stays open until the process ends, which flushes it; the talk thread may still be running then.
std::atomic<std::FILE*> traceFile = nullptr;
std::mutex traceMutex;

} // namespace

int zvt_probe_open(const std::filesystem::path& path) {
    const std::lock_guard lock(traceMutex);
    if (std::FILE* previous = traceFile.exchange(nullptr)) std::fclose(previous);
    traceFile = std::fopen(path.c_str(), "we");
    return traceFile ? 0 : -1;
}

void zvt_probe_block(bool push, const float* block) {
    if (!traceFile) return;
    const std::span samples(block, ZVTAudioDevice::kBlockSamples);
    // Formatted on the stack: the talk thread writes a line for each block both ways, 200 a second, and a text of
    // the heap's, turned into Qt's and back, cost it more than the rest of the line.
    std::array<char, kLineBytes> line{};
    const locale_t previous = uselocale(cLocale());
    const int length =
        std::snprintf(line.data(), line.size(), "%.6f %s %.5f %.5f\n", os::monotonicSeconds(), push ? "push" : "pull",
                      toneMagnitude(samples, kLowToneHertz), toneMagnitude(samples, kHighToneHertz));
    uselocale(previous);
    if (length <= 0) return;
    const std::lock_guard lock(traceMutex);
    if (std::FILE* file = traceFile) std::fwrite(line.data(), 1, std::min<std::size_t>(length, line.size() - 1), file);
}

// Goertzel's filter.
double toneMagnitude(std::span<const float> samples, double hertz) {
    const double feedback = 2 * std::cos(2 * std::numbers::pi * hertz / ZVTAudioDevice::kSampleRate);
    double last = 0;
    double beforeLast = 0;
    for (const float sample : samples) beforeLast = std::exchange(last, sample + feedback * last - beforeLast);
    const double power = last * last + beforeLast * beforeLast - feedback * last * beforeLast;
    return 2 * std::sqrt(std::max(0.0, power)) / static_cast<double>(samples.size());
}

} // namespace zv
