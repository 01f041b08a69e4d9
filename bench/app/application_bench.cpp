// The demo beside another program that carries live audio between musicians, with its window: measured in rounds
// within the same few minutes, each program started afresh in its round on a display, a sound server and a home of
// its own, alone on the processors given to the run, the demo first in one round and the client first in the next.
// Each round compares the demo with the client of the same round, and the table gives the median of the rounds with
// the least and the most of them beside it.

#include "os/clock.h"
#include "support/basics/build_paths.h"
#include "support/basics/private_home.h"
#include "support/system/jack_peers.h"
#include "support/system/measured_rounds.h"
#include "support/system/namespaces.h"
#include "support/system/private_display.h"
#include "support/system/private_pipewire.h"
#include "support/system/process_usage.h"
#include "support/system/run_benchmarks.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <set>
#include <string>
#include <vector>

namespace zv {
namespace {

/// What the demo may cost beside the Jamulus client with its window: the demo draws its moving meters over a whole
/// window, the client its own. The fixed target of 8 % of one core that this replaces stood at about three times the
/// client's share on the machines where the demo took 5 %.
constexpr double kTimesTheJamulusClient = 3.0;
/// One span of 10 s decided the verdict by chance: the client's share moved from 1.12 to 3.18 % between two quiet
/// runs of the same code. In three rounds, the median leaves out the one span that met the machine in another state.
constexpr int kRounds = 3;
constexpr double kSpanSeconds = 10;
constexpr double kMinimisedSeconds = 5;

/// A program's share of one core over a span, after a few seconds to settle, with how many processors the run was
/// given and how busy they were over the same span.
struct Span {
    double percent = 0;
    test::GivenProcessors given;
};

/// Throws when the program, `who`, ended before the span did or used no processor time over it: a program that did
/// not run leaves nothing to judge, and a demo at no share of a core would pass, which is a failure, not a pass.
Span spanOf(test::ChildProcess& program, const std::string& who, double seconds) {
    constexpr double kSettleSeconds = 2;
    os::sleepSeconds(kSettleSeconds);
    const test::MachineTime givenBefore = test::givenProcessorsTime();
    const double before = test::cpuSecondsOf(program.pid());
    os::sleepSeconds(seconds);
    const double used = test::cpuSecondsOf(program.pid()) - before;
    if (!program.running()) throw std::runtime_error(who + " ended during its span");
    if (used <= 0) throw std::runtime_error(who + " used no processor time");
    return {100 * used / seconds, test::givenProcessorsBetween(givenBefore, test::givenProcessorsTime())};
}

/// The real program on a real display: the demo's meters move, and the monitoring engine runs on a sound device (the
/// sound server not counted). Then the window minimised, where what is left is the engine; that nothing is painted
/// then is a matter for the tests.
test::Figures measureTheDemo() {
    const test::PrivateHome home;
    const test::PrivatePipeWire pipeWire({{.uid = "card"}});
    const test::PrivateDisplay display;
    const auto launched = std::chrono::steady_clock::now();
    test::ChildProcess app({test::programPath("PerformerApp"), "--demo"}, {{"QT_QPA_PLATFORM", std::nullopt}});
    const std::optional<std::string> window = display.waitForWindow("^ZOLVANE$");
    if (!window) throw std::runtime_error("no window appears");
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - launched;

    const Span shown = spanOf(app, "the demo", kSpanSeconds);
    test::Figures figures = {
        {"seconds to the first window", waited.count()}, {"% of one core", shown.percent},
        {"processors given", shown.given.count},         {"% busy of the processors given", shown.given.percentBusy},
        {"peak MB", test::peakMegabytesOf(app.pid())},   {"load average of the machine", test::loadAverage()},
    };
    display.saveScreenshot(test::artifactPath("bench/demo.png"));
    display.xdotool({"windowminimize", "--sync", *window});
    figures["% of one core, minimised"] = spanOf(app, "the demo, minimised,", kMinimisedSeconds).percent;
    return figures;
}

/// The Jamulus client with its window shown on a display of its own, connected to a server of its own, on a JACK
/// server's dummy card (neither server counted, as the sound server under the application is not).
test::Figures measureTheJamulusClient() {
    const test::PrivateHome home;
    const test::PrivateDisplay display;
    test::JamulusCall jamulus(home.path(), true);
    if (!display.waitForWindow("Jamulus")) throw std::runtime_error("the Jamulus client shows no window");
    const Span shown = spanOf(jamulus.clientProcess(), "the Jamulus client", kSpanSeconds);
    return {
        {"% of one core in the Jamulus client", shown.percent},
        {"% busy of the processors given, the Jamulus client's span", shown.given.percentBusy},
    };
}

/// The figures of every round, each round's demo against the client of the same round: the demo first in the first
/// round and the client first in the next, so that neither is always measured on the machine as the other left it.
std::vector<test::Figures> measureInRounds() {
    std::vector<test::Figures> rounds;
    for (int round = 0; round < kRounds; ++round) {
        test::Figures demo;
        test::Figures client;
        if (round % 2 == 0) {
            demo = measureTheDemo();
            client = measureTheJamulusClient();
        } else {
            client = measureTheJamulusClient();
            demo = measureTheDemo();
        }
        demo.merge(client);
        demo["times the Jamulus client"] = demo["% of one core"] / demo["% of one core in the Jamulus client"];
        rounds.push_back(std::move(demo));
    }
    return rounds;
}

const std::set<std::string> kSpreadShown = {"% of one core", "% of one core in the Jamulus client",
                                            "times the Jamulus client", "seconds to the first window", "peak MB"};

void applicationDemo(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& [name, value] : test::figuresOfRounds(measureInRounds(), kSpreadShown, {})) {
            state.counters[name] = value;
        }
    }
    // The memory that the demo reached in any round, not the middle one: what a musician's machine must hold.
    state.counters["peak MB"] = state.counters["peak MB, most of the rounds"];
    state.counters["times the Jamulus client <="] = kTimesTheJamulusClient;
    state.counters["seconds to the first window <="] = 1;
    state.counters["peak MB <="] = 200;
}

} // namespace
} // namespace zv

int main(int argc, char** argv) try {
    zv::test::runProgramInOwnNamespaces(argv);
    // The JACK server's registry, sockets and semaphores live in /dev/shm, where a killed server leaves them.
    zv::test::usePrivateSharedMemory();
    // A Jamulus that is not installed, or does not connect, is a row that says so rather than the end of the table.
    zv::test::registerRunOnce("applicationDemo", zv::applicationDemo);
    return zv::test::runRegisteredBenchmarks(argc, argv);
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench_app: %s\n", error.what());
    return 2;
}
