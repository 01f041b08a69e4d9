#include "os/clock.h"
#include "support/basics/build_paths.h"
#include "support/basics/private_home.h"
#include "support/system/private_display.h"
#include "support/system/private_pipewire.h"
#include "support/system/process_usage.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace zv {
namespace {

double percentOfOneCore(pid_t process, double seconds) {
    constexpr double kSettleSeconds = 2;
    os::sleepSeconds(kSettleSeconds);
    const double before = test::cpuSecondsOf(process);
    os::sleepSeconds(seconds);
    return 100 * (test::cpuSecondsOf(process) - before) / seconds;
}

/// The real program on a real display: the demo's meters move, and the monitoring engine runs on a sound device.
void applicationDemo(benchmark::State& state) {
    const test::PrivateHome home;
    const test::PrivatePipeWire pipeWire({{.uid = "card"}});
    const test::PrivateDisplay display;
    for (auto _ : state) {
        const auto launched = std::chrono::steady_clock::now();
        test::ChildProcess app({test::programPath("PerformerApp"), "--demo"}, {{"QT_QPA_PLATFORM", std::nullopt}});
        const std::optional<std::string> window = display.waitForWindow("^ZOLVANE$");
        if (!window) return state.SkipWithError("no window appears");
        const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - launched;
        state.counters["seconds to the first window"] = waited.count();
        state.counters["seconds to the first window <="] = 1;

        state.counters["% of one core"] = percentOfOneCore(app.pid(), 10);
        state.counters["% of one core <="] = 8;
        state.counters["peak MB"] = test::peakMegabytesOf(app.pid());
        state.counters["peak MB <="] = 200;

        // What is left is the engine; that nothing is painted then is a matter for the tests.
        display.xdotool({"windowminimize", "--sync", *window});
        state.counters["% of one core, minimised"] = percentOfOneCore(app.pid(), 5);
    }
}
BENCHMARK(applicationDemo)->Iterations(1);

} // namespace
} // namespace zv
