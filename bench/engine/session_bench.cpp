#include "os/clock.h"
#include "standins/producer/producer.h"
#include "support/basics/private_home.h"
#include "support/engine/engine_process.h"
#include "support/system/child_process.h"
#include "support/system/process_usage.h"
#include "support/system/wakeup_probe.h"

#include <benchmark/benchmark.h>

#include <optional>

namespace zv {
namespace {

/// A minute of the simulated card, which keeps to the clock: long enough that a second's chance does not count.
constexpr double kMeasuredSeconds = 60;

/// Between sessions the engine's threads do little besides waking at their periods.
constexpr double kWithoutSessionTimesEmpty = 2.0;

/// The engine's processor time over the measured span, as a share of one core, in all and by thread, and beside it
/// what the machine charged over the same span for an empty wake-up. Its periods fix how often each thread wakes, and
/// most of what the engine costs without a session is the price of those wake-ups, which is the machine's and moves
/// with its load; `targetTimesEmpty`, when given, is what its processor time a wake-up may be as a multiple of that
/// price. The share of one core is for information: `bench_peers` judges it against the peers measured in its run.
void measureEngine(benchmark::State& state, pid_t engine, std::optional<double> targetTimesEmpty = {}) {
    const double before = test::cpuSecondsOf(engine);
    const auto threadsBefore = test::threadUseOf(engine);
    std::optional<test::WakeupProbe> probe;
    for (auto _ : state) {
        probe.emplace();
        os::sleepSeconds(kMeasuredSeconds);
    }
    const double emptyMicroseconds = probe->stop().processorMicroseconds;
    const double used = test::cpuSecondsOf(engine) - before;
    state.counters["% of one core"] = 100 * used / kMeasuredSeconds;
    // Where it goes, for comparison: the figure rises with the load of the machine, these show which part does.
    double wakeups = 0;
    for (const auto& [thread, use] : test::threadUseOf(engine)) {
        const auto earlier = threadsBefore.find(thread);
        test::ThreadUse spent = use;
        if (earlier != threadsBefore.end()) spent -= earlier->second;
        wakeups += spent.runs - spent.preemptions;
        if (spent.cpuSeconds > 0)
            state.counters["% of one core in " + thread] = 100 * spent.cpuSeconds / kMeasuredSeconds;
    }
    state.counters["wake-ups a second"] = wakeups / kMeasuredSeconds;
    state.counters["µs of processor an empty wake-up takes"] = emptyMicroseconds;
    if (wakeups > 0 && emptyMicroseconds > 0) {
        state.counters["µs a wake-up, times an empty wake-up's"] = 1e6 * used / wakeups / emptyMicroseconds;
        if (targetTimesEmpty) state.counters["µs a wake-up, times an empty wake-up's <="] = *targetTimesEmpty;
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

    measureEngine(state, engine.pid());
    state.counters["peak MB <="] = 120;
}
BENCHMARK(engineInSession)->Iterations(1)->Unit(benchmark::kSecond);

/// The engine between sessions: the card, the performer's own monitor with its effects, meters and the blackbox.
void engineWithoutSession(benchmark::State& state) {
    const test::PrivateHome home;
    test::ChildProcess engine(test::engineCommand(home, ""));
    if (!test::waitUntilTheCardRuns(home)) return state.SkipWithError("the card does not run");

    measureEngine(state, engine.pid(), kWithoutSessionTimesEmpty);
}
BENCHMARK(engineWithoutSession)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace zv
