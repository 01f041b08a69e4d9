#include "os/clock.h"
#include "support/engine/busy_core.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace zv {
namespace {

/// 128 frames at 48 kHz, with every effect on and the memory substituting, in thread CPU time.
void audioCallback(benchmark::State& state) {
    constexpr double kPeriodSeconds = double{test::CoreRig::kBufferFrames} / test::CoreRig::kRate;
    std::vector<double> percents;
    const auto timed = [&](const std::function<void()>& callback) {
        const double start = os::threadCpuSeconds();
        callback();
        percents.push_back(100 * (os::threadCpuSeconds() - start) / kPeriodSeconds);
    };
    for (auto _ : state) {
        test::BusyCore core;
        while (core.step(timed)) {}
        if (core.substitutedFrames() == 0) state.SkipWithError("the memory never substituted");
    }

    std::ranges::sort(percents);
    state.counters["mean % of period"] =
        std::reduce(percents.begin(), percents.end()) / static_cast<double>(percents.size());
    state.counters["mean % of period <="] = 2;
    state.counters["99.9th percentile % of period"] = percents[percents.size() * 999 / 1000];
    state.counters["99.9th percentile % of period <="] = 10;
}
BENCHMARK(audioCallback)->Iterations(3);

} // namespace
} // namespace zv
