#include "engine/session/core/perf.h"
#include "os/clock.h"
#include "standins/producer/frames.h"
#include "support/basics/vector_halves.h"
#include "support/engine/busy_core.h"
#include "support/engine/core_rig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace zv {
namespace {

/// 128 frames at 48 kHz, with every effect on and the memory substituting, in thread CPU time.
void audioCallback(benchmark::State& state) {
    constexpr double kPeriodSeconds = double{test::CoreRig::kBufferFrames} / test::CoreRig::kRate;
    std::vector<double> percents;
    const auto timed = [&](const std::function<void()>& callback) {
        const double start = os::threadCpuSeconds();
        callback();
        percents.push_back(100 * (os::threadCpuSeconds() - start) / kPeriodSeconds);
    };
    for (auto _ : state) {
        test::BusyCore core;
        while (core.step(timed)) {}
        if (core.substitutedFrames() == 0) state.SkipWithError("the memory never substituted");
    }

    std::ranges::sort(percents);
    state.counters["mean % of period"] =
        std::reduce(percents.begin(), percents.end()) / static_cast<double>(percents.size());
    state.counters["mean % of period <="] = 2;
    state.counters["99.9th percentile % of period"] = percents[percents.size() * 999 / 1000];
    state.counters["99.9th percentile % of period <="] = 10;
}
BENCHMARK(audioCallback)->Iterations(3);

/// The wall time of each callback, and the fastest and the median of many cycles in a row, which leave out what a
/// loaded machine adds to a few of them.
class CycleTimes {
public:
    void operator()(const std::function<void()>& callback) {
        const std::uint64_t start = os::monotonicNanoseconds();
        callback();
        microseconds_.push_back(static_cast<double>(os::monotonicNanoseconds() - start) / 1e3);
    }

    /// `each` names what one callback is.
    void report(benchmark::State& state, const std::string& each = "a cycle") {
        std::ranges::sort(microseconds_);
        state.counters["µs " + each + ", fastest"] = microseconds_.front();
        state.counters["µs " + each + ", median"] = microseconds_[microseconds_.size() / 2];
    }

private:
    std::vector<double> microseconds_;
};

/// 128 frames of silence, with the meters on and no session, as the engine spends most of its time.
void silentCallback(benchmark::State& state) {
    CycleTimes times;
    for (auto _ : state) {
        test::CoreRig rig(0, [](zv_perf& perf) { zv_perf_meters_on(perf, ""); });
        for (int cycle = 0; cycle < 40000; ++cycle) rig.cycle(std::ref(times));
    }
    times.report(state);
}
BENCHMARK(silentCallback)->Iterations(1);

/// The same silent cycles, each after the caches and the address translations have been filled with other memory,
/// as a card's thread finds them when it wakes on a busy machine: what the memory that a cycle touches costs it,
/// beside its instructions.
void cycleWithColdCaches(benchmark::State& state) {
    constexpr std::size_t kOtherBytes = std::size_t{64} << 20;
    constexpr std::size_t kLineBytes = 64;
    std::vector<std::uint8_t> other(kOtherBytes, 1);
    std::uint8_t sum = 0;
    CycleTimes times;
    for (auto _ : state) {
        test::CoreRig rig(0, [](zv_perf& perf) { zv_perf_meters_on(perf, ""); });
        for (int cycle = 0; cycle < 500; ++cycle) {
            for (std::size_t at = 0; at < other.size(); at += kLineBytes)
                sum = static_cast<std::uint8_t>(sum + other[at]);
            rig.cycle(std::ref(times));
        }
    }
    benchmark::DoNotOptimize(sum);
    times.report(state);
}
BENCHMARK(cycleWithColdCaches)->Iterations(1);

/// What a sounding cycle finds before it runs.
enum class BeforeACycle {
    nothing,
    anUpperHalfSet, ///< An upper vector half left set, as the card threads once found them.
    coldCaches,     ///< The caches and the address translations filled with other memory, as after a card's sleep.
};

/// 20,000 cycles of 128 frames of a session, in which the card hears back the backing track that it played: the
/// voice's compressor, delay and reverb at their defaults work on sound all the time, and the reverb rings. With cold
/// caches only every 20th cycle is timed, after the other memory has been read: the cycles between keep the effects
/// ringing as in the warm run, and the sweeps stay within a minute.
void soundingCycles(benchmark::State& state, BeforeACycle before) {
    constexpr std::uint64_t kFirstIndex = 5'000'000;
    constexpr int kColdEvery = 20;
    constexpr std::size_t kOtherBytes = std::size_t{64} << 20;
    constexpr std::size_t kLineBytes = 64;
    std::vector<std::uint8_t> other(before == BeforeACycle::coldCaches ? kOtherBytes : 0, 1);
    std::uint8_t sum = 0;
    CycleTimes times;
    for (auto _ : state) {
        test::CoreRig rig(0, [](zv_perf& perf) { zv_perf_meters_on(perf, ""); });
        rig.receive(standin::welcomeFrame(test::CoreRig::plainWelcome()));
        std::uint64_t index = rig.stream(kFirstIndex, 2 * test::CoreRig::kJitterFrames);
        for (int cycle = 0; cycle < 20000; ++cycle, index += test::CoreRig::kBufferFrames) {
            rig.receiveMinus(index, test::CoreRig::kBufferFrames);
            bool timed = true;
#if defined(__x86_64__)
            if (before == BeforeACycle::anUpperHalfSet) test::setAnUpperHalf();
#endif
            if (before == BeforeACycle::coldCaches) {
                timed = cycle % kColdEvery == kColdEvery - 1;
                for (std::size_t at = 0; timed && at < other.size(); at += kLineBytes)
                    sum = static_cast<std::uint8_t>(sum + other[at]);
            }
            if (timed) {
                rig.cycle(std::ref(times));
            } else {
                rig.cycle();
            }
            zv_perf_poll(*rig.perf, rig.now);
        }
    }
    benchmark::DoNotOptimize(sum);
    times.report(state);
}

void soundingCallback(benchmark::State& state) {
    soundingCycles(state, BeforeACycle::nothing);
}
BENCHMARK(soundingCallback)->Iterations(1);

/// The same cycles as the card's thread finds them after each sleep: beside `soundingCallback`, what the memory that
/// a sounding cycle touches costs it, which its instructions do not show.
void soundingCallbackWithColdCaches(benchmark::State& state) {
    soundingCycles(state, BeforeACycle::coldCaches);
}
BENCHMARK(soundingCallbackWithColdCaches)->Iterations(1);

#if defined(__x86_64__)
/// The same cycles with an upper vector half left set before each: what the card's loops of 128-bit instructions
/// pay for it, beside `soundingCallback`.
void soundingCallbackWithAnUpperVectorHalfSet(benchmark::State& state) {
    if (!test::haveWideVectors()) return state.SkipWithError("this processor has no wide vector registers");
    soundingCycles(state, BeforeACycle::anUpperHalfSet);
}
BENCHMARK(soundingCallbackWithAnUpperVectorHalfSet)->Iterations(1);
#endif

/// What a network round of a session does once the card has run: takes one MINUS frame and polls the core, which
/// codes and queues the cycle's take and feeds the meters. Out of line, so that a profiler can count it alone.
[[gnu::noinline]] void networkRound(test::CoreRig& rig, const standin::FrameBytes& minus) {
    rig.receive(minus);
    zv_perf_poll(*rig.perf, rig.now);
}

/// The network thread's rounds of a session, each after a card cycle and after the caches and the address
/// translations have been filled with other memory, as the thread finds them after its wait; and the same rounds
/// warm. The producer takes the take losslessly coded and the meters, as the stand-in producer does.
void networkRoundWithColdCaches(benchmark::State& state) {
    constexpr std::size_t kOtherBytes = std::size_t{64} << 20;
    constexpr std::size_t kLineBytes = 64;
    constexpr std::uint64_t kFirstIndex = 5'000'000;
    const bool cold = state.range(0) != 0;
    std::vector<std::uint8_t> other(cold ? kOtherBytes : 0, 1);
    std::uint8_t sum = 0;
    CycleTimes times;
    for (auto _ : state) {
        test::CoreRig rig(0, [](zv_perf& perf) { zv_perf_meters_on(perf, ""); });
        zv_welcome welcome = test::CoreRig::plainWelcome();
        welcome.caps = ZV_CAP_METERS;
        welcome.codecs = ZV_CODEC_LLC | ZV_CODEC_MONO;
        rig.receive(standin::welcomeFrame(welcome));
        std::uint64_t index = rig.stream(kFirstIndex, 2 * test::CoreRig::kJitterFrames);
        for (int round = 0; round < 1000; ++round, index += test::CoreRig::kBufferFrames) {
            const std::vector<float> samples = standin::render(rig.track, index, test::CoreRig::kBufferFrames);
            const standin::FrameBytes minus = standin::minusFrame(
                {.index = index, .frames = test::CoreRig::kBufferFrames, .pcm = asBytes(std::span(samples))});
            rig.cycle();
            for (std::size_t at = 0; at < other.size(); at += kLineBytes)
                sum = static_cast<std::uint8_t>(sum + other[at]);
            times([&] { networkRound(rig, minus); });
            rig.forgetSent();
        }
    }
    benchmark::DoNotOptimize(sum);
    times.report(state, "a round");
}
BENCHMARK(networkRoundWithColdCaches)->Arg(1)->Arg(0)->Iterations(1);

} // namespace
} // namespace zv
