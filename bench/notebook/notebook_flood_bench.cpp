// A producer that floods the notebook, against the real program on a real display: tabs by the tens of thousands in
// a burst of CONTROL frames, and characters by the hundred thousand as fast as it can type. The round trip of its
// PINGs, the take it hears and the window's own thread say whether the flood got in the session's way.

#include "os/clock.h"
#include "standins/producer/producer.h"
#include "support/basics/build_paths.h"
#include "support/basics/private_home.h"
#include "support/basics/wait.h"
#include "support/system/child_process.h"
#include "support/system/namespaces.h"
#include "support/system/private_display.h"
#include "support/system/run_benchmarks.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zv {
namespace {

using Seconds = std::chrono::duration<double>;

constexpr std::size_t kBytesPerFrame = 60'000;

/// What the window's own thread, the process's first, has used so far.
double mainThreadCpuSeconds(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/task/" + std::to_string(process) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int skipped = 0; skipped < 11; ++skipped) fields >> field;
    double user = 0;
    double system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

/// Seconds from now until the window's thread uses less than a fifth of a core over 0.2 s.
double secondsUntilIdle(pid_t process) {
    constexpr double kWindowSeconds = 0.2;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const auto windowStart = std::chrono::steady_clock::now();
        const double before = mainThreadCpuSeconds(process);
        os::sleepSeconds(kWindowSeconds);
        if (mainThreadCpuSeconds(process) - before < kWindowSeconds / 5) return Seconds(windowStart - start).count();
        if (Seconds(windowStart - start).count() > 60) return 60;
    }
}

/// Lines in frames of at most `kBytesPerFrame`, each frame whole lines.
std::vector<std::string> framesOf(const std::vector<std::string>& lines) {
    std::vector<std::string> frames(1);
    for (const std::string& line : lines) {
        if (frames.back().size() + line.size() > kBytesPerFrame) frames.emplace_back();
        frames.back() += line;
    }
    return frames;
}

std::vector<std::string> newTabs(std::size_t count) {
    std::vector<std::string> lines;
    for (std::uint64_t clock = 1'000'000; lines.size() < count; ++clock)
        lines.push_back("N " + std::to_string(notebook::idOf(clock, notebook::Role::producer)) + " 1 tab " +
                        std::to_string(clock) + '\n');
    return lines;
}

/// Characters typed one after the other into a tab, as a producer types them, only faster.
std::vector<std::string> typed(notebook::Id tab, std::size_t count, std::uint64_t firstClock) {
    std::vector<std::string> lines;
    notebook::Id after = 0;
    for (std::uint64_t clock = firstClock; lines.size() < count; ++clock) {
        const notebook::Id id = notebook::idOf(clock, notebook::Role::producer);
        const char letter = lines.size() % 40 == 39 ? '\n' : static_cast<char>('a' + lines.size() % 26);
        lines.push_back("I " + std::to_string(tab) + ' ' + std::to_string(id) + ' ' + std::to_string(after) + ' ' +
                        std::to_string(static_cast<int>(letter)) + '\n');
        after = id;
    }
    return lines;
}

/// Lines that can never apply, as many as the receiving side keeps waiting: deletions of characters that never come.
std::vector<std::string> waitingForever(notebook::Id tab, std::size_t bytes) {
    std::vector<std::string> lines;
    std::size_t total = 0;
    for (std::uint64_t clock = 90'000'000; total < bytes; ++clock) {
        lines.push_back("X " + std::to_string(tab) + ' ' +
                        std::to_string(notebook::idOf(clock, notebook::Role::producer)) + '\n');
        total += lines.back().size();
    }
    return lines;
}

/// The real program on a real display, connected to a producer that floods its notebook in CONTROL frames while
/// the take streams: what the round trip, the take and the window make of it.
void flood(benchmark::State& state, const std::string& what, double secondsBetweenFrames, bool notepadOpen,
           const std::function<std::vector<std::string>(standin::Producer&)>& linesOf) {
    // A display that the caller gives, with its window manager, is used as it is; the private home forgets it.
    const char* given = std::getenv("DISPLAY");
    const std::optional<std::string> givenDisplay = given ? std::optional<std::string>(given) : std::nullopt;
    const test::PrivateHome home;
    std::optional<test::PrivateDisplay> display;
    if (!givenDisplay) display.emplace();
    standin::Producer producer({}, {.asksForGaps = false});
    test::EnvironmentChanges environment{{"QT_QPA_PLATFORM", std::nullopt}};
    if (givenDisplay) environment["DISPLAY"] = *givenDisplay;
    test::ChildProcess app({test::programPath("PerformerApp"), "--sim-card", "--connect", producer.address()},
                           environment);
    if (display && !display->waitForWindow("^ZOLVANE$")) return state.SkipWithError("no window appears");
    if (!test::waitUntil(
            [&] { return producer.takeProgress().frames > 48'000 && !producer.performer().roundTripsMs.empty(); }))
        return state.SkipWithError("no session");
    const std::vector<std::string> frames = framesOf(linesOf(producer));
    if (notepadOpen) {
        // As the performer opens it: the window's key for the notepad.
        const test::EnvironmentChanges on{{"DISPLAY", givenDisplay ? *givenDisplay : display->name()}};
        const std::string window = test::mustRun({"xdotool", "search", "--onlyvisible", "--name", "^ZOLVANE$"}, on);
        test::mustRun({"xdotool", "windowactivate", "--sync", window.substr(0, window.find('\n')), "key", "e"}, on);
    }
    os::sleepSeconds(2);
    if (secondsUntilIdle(app.pid()) > 5) return state.SkipWithError("the window is busy before the flood");

    for (auto _ : state) {
        const std::size_t pingsBefore = producer.performer().roundTripsMs.size();
        const std::uint64_t lackingBefore = producer.takeProgress().lacking;
        const double windowCpuBefore = mainThreadCpuSeconds(app.pid());
        for (const std::string& frame : frames) {
            producer.sendEvent(standin::bytesEvent("nts", frame));
            os::sleepSeconds(secondsBetweenFrames);
        }
        const double idle = secondsUntilIdle(app.pid());
        const double windowCpu = mainThreadCpuSeconds(app.pid()) - windowCpuBefore;
        os::sleepSeconds(1.5);
        // A stalled link answers the PINGs of the flood late, or not at all: wait for one sent after it.
        const std::size_t pingsAfter = producer.performer().roundTripsMs.size();
        if (!test::waitUntil([&] { return producer.performer().roundTripsMs.size() > pingsAfter; },
                             std::chrono::minutes(2)))
            return state.SkipWithError("no PING answered after the flood");
        const std::vector<double> trips = producer.performer().roundTripsMs;
        const double worst = *std::max_element(trips.begin() + static_cast<std::ptrdiff_t>(pingsBefore), trips.end());

        state.counters[what + ": frames"] = static_cast<double>(frames.size());
        state.counters[what + ": worst round trip ms"] = worst;
        state.counters[what + ": worst round trip ms <="] = 50;
        state.counters[what + ": take frames skipped"] =
            static_cast<double>(producer.takeProgress().lacking - lackingBefore);
        state.counters[what + ": take frames skipped <="] = 0;
        state.counters[what + ": window's processor seconds"] = windowCpu;
        state.counters[what + ": seconds until the window is idle"] = idle;
        state.counters[what + ": seconds until the window is idle <="] = 1;
    }
}

void registerFloods() {
    const auto run = [](const std::string& what, double secondsBetweenFrames, bool notepadOpen, auto linesOf) {
        zv::test::registerRunOnce("notebookFlood/" + what, [=](benchmark::State& state) {
            flood(state, what, secondsBetweenFrames, notepadOpen, linesOf);
        });
    };
    // All at once; and typed, a frame of some two thousand characters every 0.1 s.
    run("48000 tabs", 0, false, [](standin::Producer&) { return newTabs(48'000); });
    // With the notepad closed, and open on the tab that fills.
    for (const auto [characters, notepadOpen] :
         {std::pair{60'000, false}, {120'000, false}, {240'000, false}, {120'000, true}}) {
        const std::string what = std::to_string(characters) + " characters" + (notepadOpen ? ", notepad open" : "");
        run(what, 0.1, notepadOpen, [characters](standin::Producer& producer) {
            const notebook::Id tab = producer.shareNotebookTab("Flood", "");
            os::sleepSeconds(1);
            return typed(tab, static_cast<std::size_t>(characters), 10'000'000);
        });
    }
    // The same pace behind a queue of waiting lines filled first: each character that applies must not cost them.
    run("60000 characters behind 60 KB of waiting lines", 0.1, false, [](standin::Producer& producer) {
        const notebook::Id tab = producer.shareNotebookTab("Flood", "");
        os::sleepSeconds(1);
        std::vector<std::string> lines = waitingForever(tab, 60'000);
        std::ranges::move(typed(tab, 60'000, 10'000'000), std::back_inserter(lines));
        return lines;
    });
}

} // namespace
} // namespace zv

int main(int argc, char** argv) try {
    zv::test::runProgramInOwnNamespaces(argv);
    zv::registerFloods();
    return zv::test::runRegisteredBenchmarks(argc, argv);
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench_notebook: %s\n", error.what());
    return 2;
}
