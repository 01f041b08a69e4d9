// The engine beside two other programs that carry live audio between musicians, measured one after the other in
// one run: each peer's client with its own JACK server on a dummy card at the engine's rate and period, then the
// engine on its simulated card, and the same timers as the engine's with no work in them.

#include "os/clock.h"
#include "os/files.h"
#include "standins/producer/producer.h"
#include "support/basics/private_home.h"
#include "support/basics/wait.h"
#include "support/engine/engine_process.h"
#include "support/system/child_process.h"
#include "support/system/namespaces.h"
#include "support/system/process_usage.h"
#include "support/system/run_benchmarks.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zv {
namespace {

/// As long as each peer was measured when the engine was first compared with them.
constexpr double kMeasuredSeconds = 30;
constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kPeriodFrames = 256;

/// The lighter peer so far, client and JACK server together, as a share of one core.
double lighterPeerPercent = std::numeric_limits<double>::infinity();

/// What one thread used over a span.
struct ThreadFigures {
    double percent = 0; ///< Of one core.
    double wakeupsPerSecond = 0;
};

/// Processor time, wake-ups and memory of a few processes over the measured span.
class Span {
public:
    explicit Span(std::vector<pid_t> processes) : processes_(std::move(processes)) {
        std::vector<Use> before;
        before.reserve(processes_.size());
        for (const pid_t process : processes_) before.push_back(useOf(process));
        loadBefore_ = test::loadAverage();
        os::sleepSeconds(kMeasuredSeconds);
        for (std::size_t index = 0; index < processes_.size(); ++index) {
            Use used = useOf(processes_[index]);
            used.cpuSeconds -= before[index].cpuSeconds;
            used.runs -= before[index].runs;
            for (auto& [thread, use] : used.threads) {
                use.cpuSeconds -= before[index].threads[thread].cpuSeconds;
                use.runs -= before[index].threads[thread].runs;
            }
            used_.push_back(std::move(used));
        }
    }

    [[nodiscard]] double percentOf(std::size_t index) const {
        return 100 * used_.at(index).cpuSeconds / kMeasuredSeconds;
    }
    /// The times a second that its threads were given a processor, which is mostly their wake-ups.
    [[nodiscard]] double wakeupsOf(std::size_t index) const { return used_.at(index).runs / kMeasuredSeconds; }
    [[nodiscard]] double megabytesOf(std::size_t index) const { return test::pssMegabytesOf(processes_.at(index)); }

    /// By thread name.
    [[nodiscard]] std::map<std::string, ThreadFigures> threadsOf(std::size_t index) const {
        std::map<std::string, ThreadFigures> threads;
        for (const auto& [thread, use] : used_.at(index).threads) {
            threads[thread] = {100 * use.cpuSeconds / kMeasuredSeconds, use.runs / kMeasuredSeconds};
        }
        return threads;
    }

    /// The higher of the load averages at both ends: the figure is only as clean as the busier one.
    [[nodiscard]] double load() const { return std::max(loadBefore_, test::loadAverage()); }

private:
    struct Use {
        double cpuSeconds = 0;
        double runs = 0;
        std::map<std::string, test::ThreadUse> threads;
    };

    static Use useOf(pid_t process) {
        return {test::cpuSecondsOf(process), test::runsOf(process), test::threadUseOf(process)};
    }

    std::vector<pid_t> processes_;
    std::vector<Use> used_;
    double loadBefore_ = 0;
};

/// The last few lines that a program wrote, on one line, to give why it failed.
std::string lastLines(const std::string& text, std::size_t count) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.empty()) return "(it said nothing)";
    std::string last;
    for (std::size_t line = lines.size() - std::min(count, lines.size()); line < lines.size(); ++line) {
        last += (last.empty() ? "" : "; ") + lines[line];
    }
    return last;
}

/// `jackd` on its dummy card, under a name of its own so that no other server on the machine is touched.
class JackServer {
public:
    explicit JackServer(const std::string& name)
        : name_(name),
          process_({"jackd", "--no-realtime", "-n", name, "-d", "dummy", "-r", std::to_string(kRate), "-p",
                    std::to_string(kPeriodFrames)},
                   {{"JACK_NO_AUDIO_RESERVATION", "1"}}) {
        const auto answers = [&] {
            return test::runCommand({"jack_wait", "-s", name_, "-c"}).output.find("not") == std::string::npos;
        };
        if (!test::waitUntil(answers)) {
            throw std::runtime_error("jackd " + name_ + " does not start: " + lastLines(process_.errors(), 2));
        }
    }

    /// For a client of this server, which must not start one of its own.
    [[nodiscard]] test::EnvironmentChanges clientEnvironment() const {
        return {{"JACK_DEFAULT_SERVER", name_}, {"JACK_NO_START_SERVER", "1"}, {"QT_QPA_PLATFORM", "offscreen"}};
    }
    [[nodiscard]] pid_t pid() const { return process_.pid(); }

private:
    std::string name_;
    test::ChildProcess process_;
};

std::string jackName(const char* role) {
    return "zv-peers-" + std::to_string(::getpid()) + "-" + role;
}

/// The client and its JACK server over the span, and the lighter peer so far.
void measurePeer(benchmark::State& state, pid_t client, pid_t jackd, const char* clientName) {
    std::unique_ptr<Span> span;
    for (auto _ : state) span = std::make_unique<Span>(std::vector{client, jackd});
    const double total = span->percentOf(0) + span->percentOf(1);
    lighterPeerPercent = std::min(lighterPeerPercent, total);
    state.counters["% of one core in " + std::string(clientName)] = span->percentOf(0);
    state.counters["% of one core in jackd"] = span->percentOf(1);
    state.counters["% of one core, client and jackd"] = total;
    state.counters["wake-ups a second, client and jackd"] = span->wakeupsOf(0) + span->wakeupsOf(1);
    state.counters["MB, client and jackd"] = span->megabytesOf(0) + span->megabytesOf(1);
    state.counters["load average of the machine"] = span->load();
}

void peerJackTrip(benchmark::State& state) {
    const test::PrivateHome home;
    const JackServer serverCard(jackName("hub")), clientCard(jackName("client"));
    test::ChildProcess hub({"jacktrip", "-S"}, serverCard.clientEnvironment());
    // The hub takes its first client only once it listens.
    if (!hub.waitForOutput("Waiting for client connections"))
        return state.SkipWithError("the JackTrip hub does not listen");
    test::ChildProcess client({"jacktrip", "-C", "127.0.0.1"}, clientCard.clientEnvironment());
    if (!client.waitForOutput("Received Connection from Peer!"))
        return state.SkipWithError("the JackTrip client does not connect");
    measurePeer(state, client.pid(), clientCard.pid(), "jacktrip");
}

void peerJamulus(benchmark::State& state) {
    const test::PrivateHome home;
    const JackServer clientCard(jackName("client"));
    const std::filesystem::path log = home.path() / "server.log";
    const test::ChildProcess server({"Jamulus", "-s", "-n", "-p", "22124", "-l", log},
                                    {{"QT_QPA_PLATFORM", "offscreen"}});
    test::ChildProcess client({"Jamulus", "-n", "-c", "127.0.0.1:22124"}, clientCard.clientEnvironment());
    if (!test::waitUntil([&] { return os::readFile(log).value_or("").find("connected") != std::string::npos; }))
        return state.SkipWithError("the Jamulus client does not connect");
    measurePeer(state, client.pid(), clientCard.pid(), "Jamulus");
}

/// The engine over the span, and its ratio to the lighter peer against `targetRatio`.
void measureEngine(benchmark::State& state, pid_t engine, double targetRatio) {
    std::unique_ptr<Span> span;
    for (auto _ : state) span = std::make_unique<Span>(std::vector{engine});
    state.counters["% of one core"] = span->percentOf(0);
    state.counters["wake-ups a second"] = span->wakeupsOf(0);
    for (const auto& [thread, use] : span->threadsOf(0)) {
        if (use.wakeupsPerSecond < 1) continue; // the main thread, which only waits for the end
        state.counters["% of one core in " + thread] = use.percent;
        state.counters["wake-ups a second in " + thread] = use.wakeupsPerSecond;
    }
    state.counters["MB"] = span->megabytesOf(0);
    if (std::isfinite(lighterPeerPercent)) {
        state.counters["times the lighter peer"] = span->percentOf(0) / lighterPeerPercent;
        state.counters["times the lighter peer <="] = targetRatio;
    }
    state.counters["load average of the machine"] = span->load();
}

void engineBesideThePeers(benchmark::State& state) {
    const test::PrivateHome home;
    const standin::Producer producer({.opus = true}, {.rolling = true, .acknowledges = true});
    test::ChildProcess engine(test::engineCommand(home, producer.address()));
    if (!test::waitUntil([&] { return producer.take().frames() > 0; })) return state.SkipWithError("no take arrives");
    measureEngine(state, engine.pid(), 1.2);
}

void engineWithoutSessionBesideThePeers(benchmark::State& state) {
    const test::PrivateHome home;
    test::ChildProcess engine(test::engineCommand(home, ""));
    if (!test::waitUntilTheCardRuns(home)) return state.SkipWithError("the card does not run");
    measureEngine(state, engine.pid(), 0.5);
}

/// The engine's rounds with nothing in them: what its periods alone cost on this machine, by the engine's thread.
class EmptyRounds {
public:
    explicit EmptyRounds(bool inSession) {
        const int networkMs = inSession ? 2 : 5; // the pump's longest wait, or the idle step
        start("zv-network", [networkMs, quiet = QuietSocket()] {
            pollfd socket{.fd = quiet.end(), .events = POLLIN};
            ::poll(&socket, 1, networkMs);
        });
        start("zv-sim-card", [deadline = os::monotonicNanoseconds()]() mutable {
            deadline += os::kNanosecondsPerSecond * kPeriodFrames / kRate;
            os::sleepUntilNanoseconds(deadline);
        });
        start("zv-blackbox", [] { os::sleepSeconds(0.020); });
        start("zv-talk", [] { os::sleepSeconds(0.050); });
    }

    /// Stops the rounds and gives what each thread used over `seconds`; each round is one wake-up.
    std::map<std::string, ThreadFigures> stop(double seconds) {
        for (auto& thread : threads_) thread.request_stop();
        threads_.clear();
        std::map<std::string, ThreadFigures> figures;
        for (const auto& [name, used] : used_) figures[name] = {100 * used.cpuSeconds / seconds, used.runs / seconds};
        return figures;
    }

private:
    /// A socket on which nothing arrives, to wait on as the network thread does.
    class QuietSocket {
    public:
        QuietSocket() { ::socketpair(AF_UNIX, SOCK_DGRAM, 0, ends_); }
        QuietSocket(const QuietSocket&) = delete;
        QuietSocket(QuietSocket&& other) noexcept
            : ends_{std::exchange(other.ends_[0], -1), std::exchange(other.ends_[1], -1)} {}
        ~QuietSocket() {
            for (const int end : ends_) {
                if (end >= 0) ::close(end);
            }
        }
        [[nodiscard]] int end() const { return ends_[0]; }

    private:
        int ends_[2] = {-1, -1};
    };

    template <typename Wait>
    void start(const std::string& name, Wait wait) {
        test::ThreadUse& used = used_[name];
        threads_.emplace_back([&used, wait = std::move(wait)](const std::stop_token& stop) mutable {
            const double start = os::threadCpuSeconds();
            for (; !stop.stop_requested(); ++used.runs) wait();
            used.cpuSeconds = os::threadCpuSeconds() - start;
        });
    }

    std::map<std::string, test::ThreadUse> used_;
    std::vector<std::jthread> threads_;
};

void emptyRounds(benchmark::State& state, bool inSession) {
    std::map<std::string, ThreadFigures> figures;
    const double load = test::loadAverage();
    for (auto _ : state) {
        EmptyRounds rounds(inSession);
        os::sleepSeconds(kMeasuredSeconds);
        figures = rounds.stop(kMeasuredSeconds);
    }
    ThreadFigures total;
    for (const auto& [thread, used] : figures) {
        state.counters["% of one core in " + thread + "'s rounds"] = used.percent;
        state.counters["wake-ups a second in " + thread + "'s rounds"] = used.wakeupsPerSecond;
        total.percent += used.percent;
        total.wakeupsPerSecond += used.wakeupsPerSecond;
    }
    state.counters["% of one core"] = total.percent;
    state.counters["wake-ups a second"] = total.wakeupsPerSecond;
    state.counters["load average of the machine"] = std::max(load, test::loadAverage());
}

} // namespace
} // namespace zv

int main(int argc, char** argv) try {
    zv::test::runProgramInOwnNamespaces(argv);
    // The JACK servers' registry, sockets and semaphores live in /dev/shm: what a killed server left there
    // would keep the next one from starting ("Too many servers already active").
    zv::test::usePrivateSharedMemory();
    // A peer that is not installed, or does not start, is a row that says so rather than the end of the table.
    const auto add = [](const char* name, auto function) {
        const auto guarded = [function](benchmark::State& state) {
            try {
                function(state);
            } catch (const std::exception& error) {
                state.SkipWithError(error.what());
            }
        };
        benchmark::RegisterBenchmark(name, guarded)->Iterations(1)->Unit(benchmark::kSecond);
    };
    add("peerJackTrip", zv::peerJackTrip);
    add("peerJamulus", zv::peerJamulus);
    add("engineBesideThePeers", zv::engineBesideThePeers);
    add("engineWithoutSessionBesideThePeers", zv::engineWithoutSessionBesideThePeers);
    add("emptyRoundsOfASession", [](benchmark::State& state) { zv::emptyRounds(state, true); });
    add("emptyRoundsWithoutSession", [](benchmark::State& state) { zv::emptyRounds(state, false); });
    return zv::test::runRegisteredBenchmarks(argc, argv);
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench_peers: %s\n", error.what());
    return 2;
}
