// Lossless coding of a take, with `flac -0` on the same signal beside it.

#include "engine/dsp/lossless_coder.h"
#include "os/clock.h"
#include "os/files.h"
#include "support/basics/temp_folder.h"
#include "support/system/child_process.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace zv {
namespace {

constexpr std::size_t kRate = 48000;
constexpr std::size_t kSeconds = 64;
constexpr std::size_t kTakeBlockSamples = 2 * 1024;
constexpr float kFullScale = 1 << 23;

/// A sung note with vibrato over the noise floor of a good converter, as 24-bit stereo.
std::vector<float> sungNote() {
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0, 3e-5);
    std::vector<float> samples;
    for (std::size_t frame = 0; frame < kSeconds * kRate; ++frame) {
        const double turn = 2 * std::numbers::pi * static_cast<double>(frame) / kRate;
        const double phase = 220 * turn + std::sin(5 * turn);
        double voice = 0;
        for (int harmonic = 1; harmonic <= 8; ++harmonic) voice += 0.2 * std::sin(harmonic * phase) / harmonic;
        for (const double gain : {1.0, 0.7}) {
            samples.push_back(static_cast<float>(std::lround((gain * voice + noise(random)) * kFullScale)) /
                              kFullScale);
        }
    }
    return samples;
}

void publish(benchmark::State& state, double cpuSeconds, std::size_t packedBytes) {
    state.counters["times real time"] = static_cast<double>(state.iterations() * kSeconds) / cpuSeconds;
    state.counters["% of 24-bit size"] = 100.0 * static_cast<double>(packedBytes) / (kSeconds * kRate * 2 * 3);
}

/// The coder as this processor runs it, and with `plainly` as one without 256-bit integer vectors would.
void codeTakes(benchmark::State& state, bool plainly) {
    const std::vector<float> samples = sungNote();
    std::vector<std::uint8_t> packed(kTakeBlockSamples * sizeof(float) - 1);
    std::size_t packedBytes = 0;
    const double before = os::threadCpuSeconds();
    for (auto _ : state) {
        packedBytes = 0;
        for (std::size_t at = 0; at < samples.size(); at += kTakeBlockSamples) {
            packedBytes += zv_llc_take_enc_m(std::span(samples).subspan(at, kTakeBlockSamples), packed, true, plainly);
        }
    }
    publish(state, os::threadCpuSeconds() - before, packedBytes);
    state.counters["times real time >="] = 300;
}

void LosslessCoding(benchmark::State& state) {
    codeTakes(state, false);
}
BENCHMARK(LosslessCoding)->Iterations(5);

void LosslessCodingPlainly(benchmark::State& state) {
    codeTakes(state, true);
}
BENCHMARK(LosslessCodingPlainly)->Iterations(5);

double childrenCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](timeval time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void FlacFastest(benchmark::State& state) {
    std::string raw;
    for (const float sample : sungNote()) {
        const auto value = static_cast<std::int32_t>(sample * kFullScale);
        for (const int shift : {0, 8, 16}) raw.push_back(static_cast<char>(value >> shift));
    }
    const test::TempFolder folder;
    if (os::writeFileAtomically(folder / "take.raw", raw)) return state.SkipWithError("cannot write the signal");

    const double before = childrenCpuSeconds();
    for (auto _ : state) {
        test::mustRun({"flac", "-0", "--silent", "--force", "--no-md5-sum", "--force-raw-format", "--endian=little",
                       "--sign=signed", "--channels=2", "--bps=24", "--sample-rate=48000", folder / "take.raw"});
    }
    publish(state, childrenCpuSeconds() - before, std::filesystem::file_size(folder / "take.flac"));
}
BENCHMARK(FlacFastest)->Iterations(5);

} // namespace
} // namespace zv
