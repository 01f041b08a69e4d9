// The headphone mix with every effect on: its share of a 128-frame period, and what a dying tail costs.

#include "engine/dsp/headphone_mix.h"
#include "os/clock.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

namespace zv {
namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kFrames = 128;

/// Thread CPU time for each second of audio.
double loadOf(zv_pmix& mix, const RealtimeParams& params, float amplitude, std::size_t seconds) {
    std::array<float, kFrames> voice{};
    for (std::size_t i = 0; i < kFrames; ++i) voice[i] = amplitude * std::sin(static_cast<float>(i) * 0.1F);
    const double before = os::threadCpuSeconds();
    for (std::size_t frame = 0; frame < seconds * kRate; frame += kFrames) {
        std::array<float, 2 * kFrames> io{};
        zv_pmix_run_st(mix, params, io, voice, voice, {}, static_cast<std::int64_t>(frame));
    }
    return (os::threadCpuSeconds() - before) / static_cast<double>(seconds);
}

void HeadphoneMix(benchmark::State& state) {
    using enum Param;
    RealtimeParams params;
    for (const Param param :
         {comp, cp_ratio, eq_hp_f, eq_lo_g, eq_mid_g, eq_hi_g, delay, dl_lo, dl_rv, reverb, rv_lo}) {
        params.publish(param, *parsedValue(param, "0.7"));
    }
    params.publish(dl_type, *parsedValue(dl_type, "pingpong"));
    params.publish(rv_type, *parsedValue(rv_type, "hall"));
    MeterGroup meters(kRate);
    zv_pmix mix;
    zv_pmix_init(mix, kRate);
    mix.meters = &meters;

    for (auto _ : state) {
        const double signal = loadOf(mix, params, 0.5F, 60);
        const double tail = loadOf(mix, params, 0, 60);
        state.counters["% of the period"] = 100 * signal;
        state.counters["silent tail / signal"] = tail / signal;
    }
    state.counters["silent tail / signal <="] = 1.1;
}
BENCHMARK(HeadphoneMix)->Iterations(1);

} // namespace
} // namespace zv
