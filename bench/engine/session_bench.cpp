#include "os/clock.h"
#include "os/files.h"
#include "standins/producer/producer.h"
#include "support/basics/build_paths.h"
#include "support/basics/private_home.h"
#include "support/system/child_process.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace zv {
namespace {

double cpuSecondsOf(pid_t process) {
    clockid_t clock{};
    timespec used{};
    clock_getcpuclockid(process, &clock);
    clock_gettime(clock, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

double peakMegabytesOf(pid_t process) {
    constexpr std::string_view kLabel = "VmHWM:";
    const std::string status = os::readFile("/proc/" + std::to_string(process) + "/status").value();
    return std::stod(status.substr(status.find(kLabel) + kLabel.size())) * 1024 / 1e6;
}

/// The whole engine in a session: an Opus backing track in, a losslessly coded take out, and the blackbox writing.
void engineInSession(benchmark::State& state) {
    constexpr double kMeasuredSeconds = 10;
    const test::PrivateHome home;
    const standin::Producer producer({.opus = true}, {.rolling = true, .acknowledges = true});
    test::ChildProcess engine({test::programPath("zv-engine"), "--sim-card", "--sim-in24", "--mem", "off",
                               "--bb-low-disk-ok", "--connect", producer.address(), "--log",
                               home.path() / "engine.log"});
    if (!test::waitUntil([&] { return producer.take().frames() > 0; })) return state.SkipWithError("no take arrives");

    const double before = cpuSecondsOf(engine.pid());
    for (auto _ : state) os::sleepSeconds(kMeasuredSeconds);
    state.counters["% of one core"] = 100 * (cpuSecondsOf(engine.pid()) - before) / kMeasuredSeconds;
    state.counters["% of one core <="] = 5;
    state.counters["peak MB"] = peakMegabytesOf(engine.pid());
    state.counters["peak MB <="] = 120;
}
BENCHMARK(engineInSession)->Iterations(1);

} // namespace
} // namespace zv
