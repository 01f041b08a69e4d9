#include "services/talk/audio/probe.h"

#include "os/clock.h"
#include "runtime/text.h"
#include "services/talk/audio/audio_device.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>

namespace zv {
namespace {

constexpr double kLowToneHertz = 1000;
constexpr double kHighToneHertz = 2500;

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
    const QString line = formatText("%.6f %s %.5f %.5f\n", os::monotonicSeconds(), push ? "push" : "pull",
                                    toneMagnitude(samples, kLowToneHertz), toneMagnitude(samples, kHighToneHertz));
    const std::lock_guard lock(traceMutex);
    if (traceFile) std::fputs(qPrintable(line), traceFile);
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
