#include "os/clock.h"
#include "standins/producer/producer.h"
#include "support/basics/private_home.h"
#include "support/engine/engine_process.h"
#include "support/system/child_process.h"
#include "support/system/process_usage.h"

#include <benchmark/benchmark.h>

namespace zv {
namespace {

/// A minute of the simulated card, which keeps to the clock: long enough that a second's chance does not count.
constexpr double kMeasuredSeconds = 60;

/// The engine's processor time over the measured span, as a share of one core, in all and by thread.
void measureEngine(benchmark::State& state, pid_t engine, double targetPercent) {
    const double before = test::cpuSecondsOf(engine);
    const auto threadsBefore = test::threadCpuSecondsOf(engine);
    for (auto _ : state) os::sleepSeconds(kMeasuredSeconds);
    state.counters["% of one core"] = 100 * (test::cpuSecondsOf(engine) - before) / kMeasuredSeconds;
    state.counters["% of one core <="] = targetPercent;
    // Where it goes, for comparison: the figure rises with the load of the machine, these show which part does.
    for (const auto& [thread, seconds] : test::threadCpuSecondsOf(engine)) {
        const auto earlier = threadsBefore.find(thread);
        const double used = seconds - (earlier == threadsBefore.end() ? 0 : earlier->second);
        if (used > 0) state.counters["% of one core in " + thread] = 100 * used / kMeasuredSeconds;
    }
    state.counters["load average of the machine"] = test::loadAverage();
    state.counters["peak MB"] = test::peakMegabytesOf(engine);
}

/// The whole engine in a session: an Opus backing track in, a losslessly coded take out, and the blackbox writing.
void engineInSession(benchmark::State& state) {
    const test::PrivateHome home;
    const standin::Producer producer({.opus = true}, {.rolling = true, .acknowledges = true});
    test::ChildProcess engine(test::engineCommand(home, producer.address()));
    if (!test::waitUntil([&] { return producer.take().frames() > 0; })) return state.SkipWithError("no take arrives");

    measureEngine(state, engine.pid(), 5);
    state.counters["peak MB <="] = 120;
}
BENCHMARK(engineInSession)->Iterations(1)->Unit(benchmark::kSecond);

/// The engine between sessions: the card, the performer's own monitor with its effects, meters and the blackbox.
void engineWithoutSession(benchmark::State& state) {
    const test::PrivateHome home;
    test::ChildProcess engine(test::engineCommand(home, ""));
    if (!test::waitUntilTheCardRuns(home)) return state.SkipWithError("the card does not run");

    measureEngine(state, engine.pid(), 2);
}
BENCHMARK(engineWithoutSession)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace zv
