#include "os/clock.h"
#include "standins/producer/producer.h"
#include "support/basics/build_paths.h"
#include "support/basics/private_home.h"
#include "support/system/child_process.h"
#include "support/system/process_usage.h"

#include <benchmark/benchmark.h>

namespace zv {
namespace {

/// The whole engine in a session: an Opus backing track in, a losslessly coded take out, and the blackbox writing.
void engineInSession(benchmark::State& state) {
    constexpr double kMeasuredSeconds = 10;
    const test::PrivateHome home;
    const standin::Producer producer({.opus = true}, {.rolling = true, .acknowledges = true});
    test::ChildProcess engine({test::programPath("zv-engine"), "--sim-card", "--sim-in24", "--mem", "off",
                               "--bb-low-disk-ok", "--connect", producer.address(), "--log",
                               home.path() / "engine.log"});
    if (!test::waitUntil([&] { return producer.take().frames() > 0; })) return state.SkipWithError("no take arrives");

    const double before = test::cpuSecondsOf(engine.pid());
    const auto threadsBefore = test::threadCpuSecondsOf(engine.pid());
    for (auto _ : state) os::sleepSeconds(kMeasuredSeconds);
    state.counters["% of one core"] = 100 * (test::cpuSecondsOf(engine.pid()) - before) / kMeasuredSeconds;
    state.counters["% of one core <="] = 5;
    // Where it goes, for comparison: the figure rises with the load of the machine, these show which part does.
    for (const auto& [thread, seconds] : test::threadCpuSecondsOf(engine.pid())) {
        const auto earlier = threadsBefore.find(thread);
        const double used = seconds - (earlier == threadsBefore.end() ? 0 : earlier->second);
        if (used > 0) state.counters["% of one core in " + thread] = 100 * used / kMeasuredSeconds;
    }
    state.counters["peak MB"] = test::peakMegabytesOf(engine.pid());
    state.counters["peak MB <="] = 120;
}
BENCHMARK(engineInSession)->Iterations(1);

} // namespace
} // namespace zv
