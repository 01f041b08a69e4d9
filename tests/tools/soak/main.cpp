#include "engine/link/connect.h"
#include "os/folders.h"
#include "support/command_line/command_line.h"
#include "support/system/namespaces.h"
#include "tools/soak/soak.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ranges>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace zv;

constexpr const char* kUsage =
    R"(Usage: zv-soak [--seed N] [--faults N] [--seconds S] [--transport tcp|quic|tcp-plain|udp] [--card sim|pipewire]
               [--kinds KIND,...] [--opus]
Runs the engine, a relay and a producer through a bad network and breaks them FAULTS times over about S
seconds: loss, delay, blackouts, relay restarts, SIGKILL of the engine, a killed producer, a full disk and,
with the PipeWire card, removal of the device. Then it judges every frame of every take against the
blackbox, and exits with 1 if any was lost, corrupted, left unmarked or deleted unconfirmed. The same seed
draws the same faults. --kinds draws only from the kinds named: loss, delay, blackout, relay, kill,
producer, disk and device. With --opus the producer sends the backing track in Opus.
)";

const test::KnownOptions kOptions{
    .flags = {"--opus", "--help"},
    .valued = {"--seed", "--faults", "--seconds", "--transport", "--card", "--kinds"},
};

/// Marks the copy of this program that runs in namespaces of its own.
constexpr const char* kInsideVariable = "ZV_SOAK_IN_NAMESPACES";

test::SoakOptions optionsFrom(const test::CommandLine& line) {
    test::SoakOptions options;
    options.seed = static_cast<std::uint32_t>(line.integer("--seed", 0, INT32_MAX).value_or(1));
    options.faults = line.integer("--faults", 1, 100'000).value_or(200);
    options.seconds = line.real("--seconds", 1, 1e6).value_or(3.0 * options.faults);
    options.transport = zv_xt_parse(line.text("--transport").value_or("tcp").c_str());
    if (options.transport <= 0) throw std::invalid_argument("--transport takes tcp, quic, tcp-plain or udp");
    const std::string card = line.text("--card").value_or("sim");
    if (card != "sim" && card != "pipewire") throw std::invalid_argument("--card takes sim or pipewire");
    options.pipeWireCard = card == "pipewire";
    options.opus = line.has("--opus");
    if (const std::optional<std::string> kinds = line.text("--kinds")) {
        for (const auto word : std::views::split(*kinds, ',')) {
            const std::string kind(word.begin(), word.end());
            if (std::ranges::find(test::faultKinds(), kind) == test::faultKinds().end())
                throw std::invalid_argument("--kinds knows no fault \"" + kind + "\"");
            if (kind == "device" && !options.pipeWireCard)
                throw std::invalid_argument("device removal needs --card pipewire");
            options.kinds.push_back(kind);
        }
    }
    return options;
}

void report(const test::SoakOptions& options, const test::SoakVerdict& verdict) {
    std::printf("\nseed %u, %d faults:", options.seed, options.faults);
    for (const auto& [kind, count] : verdict.faults) std::printf(" %s %d,", kind.c_str(), count);
    std::printf("\nframes of %d sessions: %llu delivered bit for bit, %llu only live (never written), "
                "%llu marked as gaps, %llu still held unasked at the end\n",
                verdict.sessions, static_cast<unsigned long long>(verdict.delivered),
                static_cast<unsigned long long>(verdict.liveOnly), static_cast<unsigned long long>(verdict.gaps),
                static_cast<unsigned long long>(verdict.pending));
    std::printf("catching up: %.1f s of audio to fetch after the last fault; %s after %.1f s\n",
                static_cast<double>(verdict.backlog) / verdict.rate,
                verdict.caughtUp ? "all of it arrived" : "nothing more arrived", verdict.catchUpSeconds);
    if (!verdict.caughtUp) {
        std::printf("  %.1f s of audio still held and not at the producer\n",
                    static_cast<double>(verdict.outstanding) / verdict.rate);
    }
    std::printf("lost %llu, corrupted %llu, unmarked %llu, deleted unconfirmed %llu, conflicting samples %llu\n",
                static_cast<unsigned long long>(verdict.lost), static_cast<unsigned long long>(verdict.corrupted),
                static_cast<unsigned long long>(verdict.unmarked), static_cast<unsigned long long>(verdict.deleted),
                static_cast<unsigned long long>(verdict.conflicts));
    std::printf("the most audio that a SIGKILL cost: %.1f ms (%llu frames)\n",
                1000.0 * static_cast<double>(verdict.worstKillFrames) / verdict.rate,
                static_cast<unsigned long long>(verdict.worstKillFrames));
    for (const auto& [when, frames] : verdict.worstKillFramesWhen) {
        std::printf("  %s: at most %.1f ms (%llu frames)\n", when.c_str(),
                    1000.0 * static_cast<double>(frames) / verdict.rate, static_cast<unsigned long long>(frames));
    }
    if (verdict.selfEnded > 0) std::printf("the engine ended by itself %d times\n", verdict.selfEnded);
    std::printf("%s\n", verdict.failed() ? "FAILED: a take was harmed" : "no take was lost");
}

} // namespace

int main(int argc, char** argv) try {
    const test::CommandLine line = test::CommandLine::taken(argc, argv);
    if (line.has("--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    line.refuseUnknown(kOptions);
    const test::SoakOptions options = optionsFrom(line);
    if (!std::getenv(kInsideVariable)) test::startAgainInOwnNamespaces(argv, kInsideVariable);

    const test::SoakVerdict verdict = test::runSoak(options);
    report(options, verdict);
    return verdict.failed() ? 1 : 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "zv-soak: %s\n", error.what());
    return 2;
}
