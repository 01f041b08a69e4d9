#include "services/talk/audio/probe.h"

#include "os/clock.h"
#include "services/talk/audio/audio_device.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <string_view>

namespace zv {
namespace {

constexpr double kLowToneHertz = 1000;
constexpr double kHighToneHertz = 2500;
/// Room for the longest line: a time and two magnitudes of a block of the largest floats.
constexpr std::size_t kLineBytes = 192;
constexpr int kTimeDecimals = 6;
constexpr int kToneDecimals = 5;

char* write(char* at, char* end, double value, int decimals) {
    const auto [next, error] = std::to_chars(at, end, value, std::chars_format::fixed, decimals);
    return error == std::errc{} ? next : at;
}

char* write(char* at, char* end, std::string_view text) {
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(end - at));
    return std::copy_n(text.begin(), length, at);
}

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
    // Formatted on the stack, as printf would in the C locale, without its exact long arithmetic: the talk thread
    // writes a line for each block both ways, 200 a second, and the formatting cost it more than the rest of the line.
    std::array<char, kLineBytes> line{};
    char* const end = line.data() + line.size();
    char* at = write(line.data(), end, os::monotonicSeconds(), kTimeDecimals);
    at = write(at, end, push ? " push " : " pull ");
    at = write(write(at, end, toneMagnitude(samples, kLowToneHertz), kToneDecimals), end, " ");
    at = write(write(at, end, toneMagnitude(samples, kHighToneHertz), kToneDecimals), end, "\n");
    const std::lock_guard lock(traceMutex);
    if (std::FILE* file = traceFile) std::fwrite(line.data(), 1, static_cast<std::size_t>(at - line.data()), file);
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
