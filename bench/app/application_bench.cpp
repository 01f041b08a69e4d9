#include "os/clock.h"
#include "support/basics/build_paths.h"
#include "support/basics/private_home.h"
#include "support/system/jack_peers.h"
#include "support/system/namespaces.h"
#include "support/system/private_display.h"
#include "support/system/private_pipewire.h"
#include "support/system/process_usage.h"
#include "support/system/run_benchmarks.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <vector>

namespace zv {
namespace {

/// What the demo may cost beside the Jamulus client with its window: the demo draws its moving meters over a whole
/// window, the client its own. The fixed target of 8 % of one core that this replaces stood at about three times the
/// client's share on the machines where the demo took 5 %.
constexpr double kTimesTheJamulusClient = 3.0;

/// Shares of one core of each process over the same span, after a few seconds to settle.
std::vector<double> percentsOfOneCore(const std::vector<pid_t>& processes, double seconds) {
    constexpr double kSettleSeconds = 2;
    os::sleepSeconds(kSettleSeconds);
    std::vector<double> before;
    for (const pid_t process : processes) before.push_back(test::cpuSecondsOf(process));
    os::sleepSeconds(seconds);
    std::vector<double> percents;
    for (std::size_t index = 0; index < processes.size(); ++index) {
        percents.push_back(100 * (test::cpuSecondsOf(processes[index]) - before[index]) / seconds);
    }
    return percents;
}

/// The real program on a real display: the demo's meters move, and the monitoring engine runs on a sound device.
/// Beside it over the same span, another program that carries live audio between musicians, with its window shown
/// on the same display: the Jamulus client, connected to a server of its own, on a JACK server's dummy card (neither
/// server counted, as the sound server under the application is not). A machine that is slower or busier raises
/// both; their ratio is the figure that is judged.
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

        const test::JamulusCall jamulus(home.path(), true);
        if (!display.waitForWindow("Jamulus")) return state.SkipWithError("the Jamulus client shows no window");
        const test::MachineTime givenBefore = test::givenProcessorsTime();
        const std::vector<double> percents = percentsOfOneCore({app.pid(), jamulus.client()}, 10);
        // Both share the processors given to the run, with the display; how many, and how busy they kept them.
        const test::GivenProcessors given = test::givenProcessorsBetween(givenBefore, test::givenProcessorsTime());
        state.counters["processors given"] = given.count;
        state.counters["% busy of the processors given"] = given.percentBusy;
        state.counters["% of one core"] = percents[0];
        state.counters["% of one core in the Jamulus client"] = percents[1];
        // A client that ended leaves nothing to judge against, which is a failure, not a pass.
        if (percents[1] <= 0) return state.SkipWithError("the Jamulus client used no processor time");
        state.counters["times the Jamulus client"] = percents[0] / percents[1];
        state.counters["times the Jamulus client <="] = kTimesTheJamulusClient;
        state.counters["peak MB"] = test::peakMegabytesOf(app.pid());
        state.counters["peak MB <="] = 200;
        state.counters["load average of the machine"] = test::loadAverage();
        display.saveScreenshot(test::artifactPath("bench/demo.png"));

        // What is left is the engine; that nothing is painted then is a matter for the tests.
        display.xdotool({"windowminimize", "--sync", *window});
        state.counters["% of one core, minimised"] = percentsOfOneCore({app.pid()}, 5)[0];
    }
}

} // namespace
} // namespace zv

int main(int argc, char** argv) try {
    zv::test::runProgramInOwnNamespaces(argv);
    // The JACK server's registry, sockets and semaphores live in /dev/shm, where a killed server leaves them.
    zv::test::usePrivateSharedMemory();
    // A Jamulus that is not installed, or does not connect, is a row that says so rather than the end of the table.
    benchmark::RegisterBenchmark("applicationDemo", [](benchmark::State& state) {
        try {
            zv::applicationDemo(state);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
        }
    })->Iterations(1);
    return zv::test::runRegisteredBenchmarks(argc, argv);
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench_app: %s\n", error.what());
    return 2;
}
