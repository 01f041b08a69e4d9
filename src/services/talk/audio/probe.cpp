#include "services/talk/audio/probe.h"

#include "os/clock.h"
#include "os/files.h"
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
#include <utility>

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

/// As "%.*f" writes a value in the C locale, for the probe's few decimals: its exact value rounded to the nearest
/// unit of the last decimal, a tie to the even one. What lies beyond the fast path goes through the general formatting.
template <int decimals>
char* writeRounded(char* at, char* end, double value) {
    constexpr auto kUnits = [] {
        std::uint64_t units = 1;
        for (int decimal = 0; decimal < decimals; ++decimal) units *= 10;
        return units;
    }();
    constexpr auto kScale = static_cast<double>(kUnits);
    // Keeps the scaled value below 10^15, under 2^52.
    constexpr double kLargestFast = 1e15 / kScale;
    // A negative zero is written with its sign, and NaN fails the comparison.
    if (std::signbit(value) || !(value < kLargestFast)) return write(at, end, value, decimals);
    const double product = value * kScale;
    // product + error is value × kScale exactly. The product lies below 2^52, so whole + 0.5 is exact, and so is
    // the error, at most half the product's unit.
    const double error = std::fma(value, kScale, -product);
    const double whole = std::floor(product);
    // Unless the product lies on the half, at least its unit away from it, in either direction: the error cannot
    // change the side.
    const double aboveHalf = product - (whole + 0.5);
    const double side = aboveHalf != 0 ? aboveHalf : error;
    const bool up = side > 0 || (side == 0 && std::fmod(whole, 2) != 0);
    const auto scaled = static_cast<std::uint64_t>(whole) + (up ? 1 : 0);
    at = std::to_chars(at, end, scaled / kUnits).ptr;
    // A leading 1 keeps the decimals' zeros; it is left out.
    std::array<char, decimals + 2> digits{};
    const char* const digitsEnd = std::to_chars(digits.begin(), digits.end(), kUnits + scaled % kUnits).ptr;
    return write(write(at, end, "."), end, std::string_view(digits.begin() + 1, digitsEnd));
}

/// Stays open until the process ends, which flushes it; the talk thread may still be running then.
std::atomic<std::FILE*> traceFile = nullptr;
std::mutex traceMutex;

} // namespace

int zvt_probe_open(const std::filesystem::path& path) {
    const std::lock_guard lock(traceMutex);
    if (std::FILE* previous = traceFile.exchange(nullptr)) std::fclose(previous);
    // Into a plain file of this user's, for this user alone, that no link leads elsewhere, as a trace beside a log in a
    // folder open to all.
    os::FileDescriptor file = os::openFileInPlace(path, os::kPrivateFileMode);
    std::FILE* opened = file ? ::fdopen(file.get(), "w") : nullptr;
    if (opened) static_cast<void>(file.release());
    traceFile = opened;
    return opened ? 0 : -1;
}

void zvt_probe_block(bool push, const float* block) {
    if (!traceFile) return;
    const std::span samples(block, ZVTAudioDevice::kBlockSamples);
    // Formatted on the stack, as printf would in the C locale, without its exact long arithmetic: the talk thread
    // writes a line for each block both ways, 200 a second, and the formatting cost it more than the rest of the line.
    std::array<char, kLineBytes> line{};
    char* const end = line.data() + line.size();
    char* at = writeTime(line.data(), end, os::monotonicNanoseconds());
    at = write(at, end, push ? " push " : " pull ");
    const auto [low, high] = toneMagnitudes(samples, kLowToneHertz, kHighToneHertz);
    at = write(writeMagnitude(at, end, low), end, " ");
    at = write(writeMagnitude(at, end, high), end, "\n");
    const std::lock_guard lock(traceMutex);
    if (std::FILE* file = traceFile) std::fwrite(line.data(), 1, static_cast<std::size_t>(at - line.data()), file);
}

char* writeMagnitude(char* at, char* end, double value) {
    return writeRounded<kToneDecimals>(at, end, value);
}

// The seconds that the clock gives as a double for the same reading, so that the text is the same as theirs.
char* writeTime(char* at, char* end, std::uint64_t nanoseconds) {
    const std::uint64_t wholeSeconds = nanoseconds / os::kNanosecondsPerSecond;
    const double seconds = static_cast<double>(wholeSeconds) +
                           static_cast<double>(nanoseconds % os::kNanosecondsPerSecond) / os::kNanosecondsPerSecond;
    return writeRounded<kTimeDecimals>(at, end, seconds);
}

// Goertzel's filter.
double toneMagnitude(std::span<const float> samples, double hertz) {
    return toneMagnitudes(samples, hertz, hertz)[0];
}

// Both filters in one pass, each with the same arithmetic as alone: the two chains of dependent steps overlap.
std::array<double, 2> toneMagnitudes(std::span<const float> samples, double first, double second) {
    const auto feedbackOf = [](double hertz) {
        return 2 * std::cos(2 * std::numbers::pi * hertz / ZVTAudioDevice::kSampleRate);
    };
    const double feedback1 = feedbackOf(first);
    const double feedback2 = feedbackOf(second);
    double last1 = 0;
    double beforeLast1 = 0;
    double last2 = 0;
    double beforeLast2 = 0;
    for (const float sample : samples) {
        beforeLast1 = std::exchange(last1, sample + feedback1 * last1 - beforeLast1);
        beforeLast2 = std::exchange(last2, sample + feedback2 * last2 - beforeLast2);
    }
    const auto magnitude = [&samples](double feedback, double last, double beforeLast) {
        const double power = last * last + beforeLast * beforeLast - feedback * last * beforeLast;
        return 2 * std::sqrt(std::max(0.0, power)) / static_cast<double>(samples.size());
    };
    return {magnitude(feedback1, last1, beforeLast1), magnitude(feedback2, last2, beforeLast2)};
}

} // namespace zv
