// The engine beside two other programs that carry live audio between musicians, measured in rounds within the same
// few minutes: in each round each peer's client with its own JACK server on a dummy card at the engine's rate and
// period, then the engine on its simulated card, and the same timers as the engine's with no work in them, with only
// the work that the codec and the wire fix in a session, and with only the blackbox's writes without one, each alone
// on the processors given for a span of its own. Each round compares its rows with the lighter peer of that round,
// and the table gives the median of the rounds with the least and the most of them beside it.

#include "engine/blackbox/caf_file.h"
#include "engine/dsp/minus_codec.h"
#include "engine/link/sockets.h"
#include "os/clock.h"
#include "os/file_descriptor.h"
#include "os/files.h"
#include "standins/producer/backing_track.h"
#include "standins/producer/producer.h"
#include "support/basics/private_home.h"
#include "support/basics/wait.h"
#include "support/engine/engine_process.h"
#include "support/system/child_process.h"
#include "support/system/jack_peers.h"
#include "support/system/measured_rounds.h"
#include "support/system/namespaces.h"
#include "support/system/process_usage.h"
#include "support/system/wakeup_probe.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <opus.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zv {
namespace {

/// How many times each row is measured. The machine's price of a wake-up, which is most of what every row costs,
/// moved by half from one row's minute to the next: each row measured in rounds, interleaved with the others, meets
/// the same states of the machine as they do, and the median of the rounds leaves out the one that met it alone.
constexpr int kRounds = 3;
/// A row's span in each round. Together the rounds measure each row for 21 s, where one span of 30 s did before:
/// each program now starts and settles once a round, and the whole run takes about as long as it did.
constexpr double kSpanSeconds = 7;
constexpr std::uint32_t kRate = test::kPeerRate;
constexpr std::uint32_t kPeriodFrames = test::kPeerPeriodFrames;

/// What one thread used over a span.
struct ThreadFigures {
    double percent = 0; ///< Of one core.
    double wakeupsPerSecond = 0;
};

/// A row's figures from one span, and what its round compares: the share of one core that the row stands for, and
/// what an empty wake-up cost beside it.
struct SpanFigures {
    test::Figures counters;
    double percent = 0;
    double wakeupMicroseconds = 0;
};

/// What the machine was like while a row was measured, to tell a row whose conditions moved from one whose work
/// moved: how busy its processors were besides what the row measures, what its host took, and what an empty
/// wake-up cost.
class Conditions {
public:
    Conditions()
        : machineBefore_(test::machineTime()),
          givenBefore_(test::givenProcessorsTime()),
          loadBefore_(test::loadAverage()) {}

    /// Ends the span; `measuredPercent` is what the row itself used of one core. Gives what an empty wake-up cost.
    test::WakeupProbe::Cost report(test::Figures& counters, double measuredPercent) {
        const test::WakeupProbe::Cost wakeup = probe_.stop();
        const test::MachineTime after = test::machineTime();
        // The row and its programs have the processors that the run was given, to themselves: how many, and how
        // busy they kept them, which stays well below full where nothing waits for a processor.
        const test::GivenProcessors given = test::givenProcessorsBetween(givenBefore_, test::givenProcessorsTime());
        counters["processors given"] = given.count;
        counters["% busy of the processors given"] = given.percentBusy;
        counters["load average of the machine"] = std::max(loadBefore_, test::loadAverage());
        const double all = after.all - machineBefore_.all;
        if (all > 0 && after.processors > 0) {
            const double busy = (after.busy - machineBefore_.busy) / (all / after.processors);
            counters["processors busy besides it"] = std::max(0.0, busy - measuredPercent / 100);
            counters["% of the machine's time stolen by its host"] = 100 * (after.steal - machineBefore_.steal) / all;
        }
        counters["µs of processor an empty wake-up takes"] = wakeup.processorMicroseconds;
        counters["µs late an empty wake-up comes"] = wakeup.lateMicroseconds;
        return wakeup;
    }

private:
    test::MachineTime machineBefore_;
    test::MachineTime givenBefore_;
    double loadBefore_ = 0;
    test::WakeupProbe probe_;
};

/// The first seconds of a program that has just started or connected are not its steady work: a second at a time,
/// the engine took a quarter to a third less over its first seconds than from then on.
constexpr double kSettlingSeconds = 5;

/// Processor time, wake-ups, the scheduler's counts and memory of a few processes over the measured span, and the
/// machine's conditions over it.
class Span {
public:
    explicit Span(std::vector<pid_t> processes) : processes_(std::move(processes)) {
        os::sleepSeconds(kSettlingSeconds);
        std::vector<Use> before;
        before.reserve(processes_.size());
        for (const pid_t process : processes_) before.push_back(useOf(process));
        conditions_.emplace();
        os::sleepSeconds(kSpanSeconds);
        for (std::size_t index = 0; index < processes_.size(); ++index) {
            Use used = useOf(processes_[index]);
            used.cpuSeconds -= before[index].cpuSeconds;
            for (auto& [thread, use] : used.threads) use -= before[index].threads[thread];
            used_.push_back(std::move(used));
        }
    }

    [[nodiscard]] double percentOf(std::size_t index) const { return 100 * used_.at(index).cpuSeconds / kSpanSeconds; }
    /// The times a second that its threads were given a processor, which is mostly their wake-ups.
    [[nodiscard]] double wakeupsOf(std::size_t index) const { return all(index).runs / kSpanSeconds; }
    [[nodiscard]] double megabytesOf(std::size_t index) const { return test::pssMegabytesOf(processes_.at(index)); }

    /// By thread name.
    [[nodiscard]] std::map<std::string, ThreadFigures> threadsOf(std::size_t index) const {
        std::map<std::string, ThreadFigures> threads;
        for (const auto& [thread, use] : used_.at(index).threads) {
            threads[thread] = {100 * use.cpuSeconds / kSpanSeconds, use.runs / kSpanSeconds};
        }
        return threads;
    }

    /// How the scheduler served the processes given, together, and the machine's conditions, beside the row's
    /// figures: a wake-up's price, the runs that were preemptions rather than wake-ups, the wait for a processor.
    test::WakeupProbe::Cost reportConditions(test::Figures& counters, std::initializer_list<std::size_t> indices) {
        test::ThreadUse together;
        double percent = 0;
        for (const std::size_t index : indices) {
            together += all(index);
            percent += percentOf(index);
        }
        const double wakeups = together.runs - together.preemptions;
        if (wakeups > 0) counters["µs of processor a wake-up"] = 1e6 * together.cpuSeconds / wakeups;
        counters["preemptions a second"] = together.preemptions / kSpanSeconds;
        if (together.runs > 0)
            counters["µs waiting for a processor a run"] = 1e6 * together.waitingSeconds / together.runs;
        counters["migrations a second"] = together.migrations / kSpanSeconds;
        return conditions_->report(counters, percent);
    }

private:
    struct Use {
        double cpuSeconds = 0;
        std::map<std::string, test::ThreadUse> threads;
    };

    static Use useOf(pid_t process) { return {test::cpuSecondsOf(process), test::threadUseOf(process)}; }

    /// Its threads together.
    [[nodiscard]] test::ThreadUse all(std::size_t index) const {
        test::ThreadUse together;
        for (const auto& [thread, use] : used_.at(index).threads) together += use;
        return together;
    }

    std::vector<pid_t> processes_;
    std::vector<Use> used_;
    std::optional<Conditions> conditions_;
};

/// The client and its JACK server over a span. The tones that play into the call's inputs stand for the musicians,
/// as the simulated card's voice does for the engine, and count apart.
SpanFigures measurePeer(pid_t client, pid_t jackd, const char* clientName, const std::vector<pid_t>& tones) {
    std::vector<pid_t> processes{client, jackd};
    processes.insert(processes.end(), tones.begin(), tones.end());
    Span span(processes);
    SpanFigures figures;
    test::Figures& counters = figures.counters;
    double tonePercent = 0;
    for (std::size_t index = 2; index < processes.size(); ++index) tonePercent += span.percentOf(index);
    counters["% of one core in the tones played in, apart"] = tonePercent;
    figures.percent = span.percentOf(0) + span.percentOf(1);
    counters["% of one core in " + std::string(clientName)] = span.percentOf(0);
    counters["% of one core in jackd"] = span.percentOf(1);
    counters["% of one core, client and jackd"] = figures.percent;
    counters["wake-ups a second, client and jackd"] = span.wakeupsOf(0) + span.wakeupsOf(1);
    counters["MB, client and jackd"] = span.megabytesOf(0) + span.megabytesOf(1);
    figures.wakeupMicroseconds = span.reportConditions(counters, {0, 1}).processorMicroseconds;
    return figures;
}

/// How loud the sound was that reached each side of a peer's call after its span, against the least that says the
/// tones went through: a fifth of full scale played in is 0.14 of it as an RMS, and silence 0.
constexpr double kLeastReceivedLoudness = 0.01;

std::string soundReceived(const std::string& side) {
    return "RMS of full scale that " + side + " received";
}

void measureSoundReceived(test::Figures& counters, const std::filesystem::path& folder, const test::JackServer& card,
                          const std::string& side) {
    counters[soundReceived(side)] = card.loudnessOfWhatClientsReceive(folder);
    counters[soundReceived(side) + " >="] = kLeastReceivedLoudness;
}

SpanFigures peerJackTrip() {
    const test::PrivateHome home;
    const test::JackServer serverCard("hub"), clientCard("client");
    test::ChildProcess hub({"jacktrip", "-S"}, serverCard.clientEnvironment());
    // The hub takes its first client only once it listens.
    if (!hub.waitForOutput("Waiting for client connections"))
        throw std::runtime_error("the JackTrip hub does not listen");
    test::ChildProcess client({"jacktrip", "-C", "127.0.0.1"}, clientCard.clientEnvironment());
    if (!client.waitForOutput("Received Connection from Peer!")) {
        throw std::runtime_error("the JackTrip client does not connect");
    }
    // Into the client's inputs, and into the hub's for this client, which it sends back: sound both ways.
    const test::JackTone clientTone(clientCard);
    const test::JackTone hubTone(serverCard);
    SpanFigures figures = measurePeer(client.pid(), clientCard.pid(), "jacktrip", {clientTone.pid(), hubTone.pid()});
    measureSoundReceived(figures.counters, home.path(), clientCard, "the client");
    measureSoundReceived(figures.counters, home.path(), serverCard, "the hub");
    return figures;
}

SpanFigures peerJamulus() {
    const test::PrivateHome home;
    const test::JamulusCall call(home.path(), false);
    // Into the client's inputs; the server sends the client its mix of them back: sound both ways.
    const test::JackTone tone(call.card());
    SpanFigures figures = measurePeer(call.client(), call.jackd(), "Jamulus", {tone.pid()});
    // The client's outputs carry the server's mix, its own tone after the way there and back.
    measureSoundReceived(figures.counters, home.path(), call.card(), "the client");
    return figures;
}

/// The engine over a span, by thread.
SpanFigures measureEngine(pid_t engine) {
    Span span(std::vector{engine});
    SpanFigures figures;
    test::Figures& counters = figures.counters;
    figures.percent = span.percentOf(0);
    counters["% of one core"] = figures.percent;
    counters["wake-ups a second"] = span.wakeupsOf(0);
    for (const auto& [thread, use] : span.threadsOf(0)) {
        if (use.wakeupsPerSecond < 1) continue; // the main thread, which only waits for the end
        counters["% of one core in " + thread] = use.percent;
        counters["wake-ups a second in " + thread] = use.wakeupsPerSecond;
    }
    counters["MB"] = span.megabytesOf(0);
    figures.wakeupMicroseconds = span.reportConditions(counters, {0}).processorMicroseconds;
    return figures;
}

SpanFigures engineInSession() {
    const test::PrivateHome home;
    const standin::Producer producer({.opus = true}, {.rolling = true, .acknowledges = true});
    test::ChildProcess engine(test::engineCommand(home, producer.address()));
    if (!test::waitUntil([&] { return producer.take().frames() > 0; })) throw std::runtime_error("no take arrives");
    return measureEngine(engine.pid());
}

SpanFigures engineWithoutSession() {
    const test::PrivateHome home;
    test::ChildProcess engine(test::engineCommand(home, ""));
    if (!test::waitUntilTheCardRuns(home)) throw std::runtime_error("the card does not run");
    return measureEngine(engine.pid());
}

/// Threads that stand for the engine's, under their names, each repeating one round until it is stopped, and what
/// each used.
class Rounds {
public:
    Rounds() = default;
    Rounds(const Rounds&) = delete;
    Rounds& operator=(const Rounds&) = delete;

    template <typename Round>
    void start(const std::string& name, Round round) {
        test::ThreadUse& used = used_[name];
        threads_.emplace_back([&used, name, round = std::move(round)](const std::stop_token& stop) mutable {
            // Under the engine's thread's name, so that what the kernel counts of each thread, in /proc, tells the
            // rounds apart as it does the engine's threads.
            ::pthread_setname_np(::pthread_self(), name.c_str());
            const double start = os::threadCpuSeconds();
            for (; !stop.stop_requested(); ++used.runs) round();
            used.cpuSeconds = os::threadCpuSeconds() - start;
        });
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
    std::map<std::string, test::ThreadUse> used_;
    std::vector<std::jthread> threads_;
};

/// The network thread's longest wait in a session, and the sleep of its idle step without one.
constexpr int kSessionWaitMs = 2;
constexpr double kIdleStepSeconds = 0.005;
constexpr double kBlackboxTurnSeconds = 0.020;

/// A socket on which nothing arrives, to wait on as the network thread does.
class QuietSocket {
public:
    QuietSocket() {
        int ends[2] = {-1, -1};
        ::socketpair(AF_UNIX, SOCK_DGRAM, 0, ends);
        ends_[0].reset(ends[0]);
        ends_[1].reset(ends[1]);
    }
    [[nodiscard]] int end() const { return ends_[0].get(); }

private:
    os::FileDescriptor ends_[2];
};

/// The network thread's round without a session, which sleeps rather than waits on a socket: a wait in `poll` costs
/// each wake-up a few µs more.
void idleNetworkStep() {
    os::sleepSeconds(kIdleStepSeconds);
}

/// The card's round: a sleep to the next cycle's due time, and the cycle counted.
auto cardCycles(std::atomic<std::uint64_t>& cycles) {
    return [&cycles, deadline = os::monotonicNanoseconds()]() mutable {
        deadline += os::kNanosecondsPerSecond * kPeriodFrames / kRate;
        os::sleepUntilNanoseconds(deadline);
        cycles.fetch_add(1, std::memory_order_release);
    };
}

/// The engine's rounds with nothing in them: what its periods alone cost on this machine, by the engine's thread. The
/// talk thread has none here: with nobody to talk to, as in these rows, it waits for callbacks without waking.
class EmptyRounds {
public:
    explicit EmptyRounds(bool inSession) {
        if (inSession) {
            rounds_.start("zv-network", [quiet = QuietSocket()] {
                pollfd socket{.fd = quiet.end(), .events = POLLIN};
                ::poll(&socket, 1, kSessionWaitMs);
            });
        } else {
            rounds_.start("zv-network", idleNetworkStep);
        }
        rounds_.start("zv-sim-card", cardCycles(cycles_));
        rounds_.start("zv-blackbox", [] { os::sleepSeconds(kBlackboxTurnSeconds); });
    }

    std::map<std::string, ThreadFigures> stop(double seconds) { return rounds_.stop(seconds); }

private:
    std::atomic<std::uint64_t> cycles_ = 0;
    Rounds rounds_; // last, so that its threads end first
};

// What the codec and the wire fix in a session with the stand-in producer, as `strace` of the engine's network
// thread and blackbox counted it: about 100 receives a second of the producer's MINUS frames of 10 ms, 392 bytes with
// four Opus packets of 2.5 ms; one TAKE frame a card cycle of 1,053 to 1,131 bytes, and in the same write, once due, a
// CONTROL frame of 70 bytes with the meters at most 25 times a second; and the blackbox's write of the take's whole
// blocks of 256 frames each 20 ms.
constexpr std::size_t kMinusFrameBytes = 392;
constexpr double kProducerStepSeconds = 0.002;
constexpr std::uint64_t kMinusFrames = kRate / 100;
constexpr std::uint64_t kMinusPeriodNanoseconds = os::kNanosecondsPerSecond / 100;
constexpr int kPacketsPerMinusFrame = 4;
constexpr int kPacketFrames = 120;
constexpr std::size_t kTakeFrameBytes = 1100;
constexpr std::size_t kMeterFrameBytes = 70;
constexpr std::uint64_t kMeterPeriodNanoseconds = os::kNanosecondsPerSecond / 25;

/// A TCP connection over the loopback with the engine's socket options on the engine's end.
struct LoopbackConnection {
    os::FileDescriptor engineEnd;
    os::FileDescriptor producerEnd;

    LoopbackConnection() {
        const os::FileDescriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {.s_addr = htonl(INADDR_LOOPBACK)}};
        socklen_t size = sizeof address;
        if (!listener || ::bind(listener.get(), asGeneric(address), size) != 0 || ::listen(listener.get(), 1) != 0 ||
            ::getsockname(listener.get(), asGeneric(address), &size) != 0) {
            throw std::runtime_error("no listening socket on the loopback");
        }
        engineEnd = openTcpSocket();
        if (startConnect(engineEnd.get(), address) != 0) throw std::runtime_error("no connection on the loopback");
        producerEnd.reset(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!producerEnd || waitFor(engineEnd.get(), POLLOUT, 1000) <= 0 || connectResult(engineEnd.get()) != 0) {
            throw std::runtime_error("the connection on the loopback does not open");
        }
    }
};

/// The producer's end, in steps of 2 ms as the stand-in producer's: each step reads and drops what arrived, and the
/// first step at or after a MINUS frame's time codes the frame's 10 ms of the backing track, as the producer does,
/// and sends its bytes. So the frames come 9 or 11 ms apart and, as the producer's come to the engine, a few tenths
/// of a millisecond into a round's wait, which they end: where in a wait a frame comes decides how many rounds it
/// adds. A sink woken by the rounds' own sends put its frames about 1.1 ms into a wait, and the rounds woke some 510
/// times a second where the engine's network thread wakes 550.
class ProducerSink {
public:
    explicit ProducerSink(os::FileDescriptor socket)
        : thread_([socket = std::move(socket)](const std::stop_token& stop) {
              std::vector<std::uint8_t> bytes(64 * 1024);
              const auto encoder = zv_mcodec_opus().newEncoder(kRate);
              std::uint64_t firstFrame = 0;
              std::uint64_t due = os::monotonicNanoseconds();
              for (; !stop.stop_requested(); os::sleepSeconds(kProducerStepSeconds)) {
                  while (::recv(socket.get(), bytes.data(), bytes.size(), MSG_DONTWAIT) > 0) {}
                  if (os::monotonicNanoseconds() < due) continue;
                  const std::vector<float> samples = standin::render(standin::testSignal, firstFrame, kMinusFrames);
                  encoder->push(samples, [](ByteView, std::uint32_t) {});
                  ::send(socket.get(), bytes.data(), kMinusFrameBytes, MSG_NOSIGNAL);
                  firstFrame += kMinusFrames;
                  due += kMinusPeriodNanoseconds;
              }
          }) {}

private:
    std::jthread thread_;
};

/// The network thread's rounds with only what the codec and the wire fix: each MINUS frame's four packets decoded,
/// and the bytes of a TAKE frame for each card cycle sent, with the meters' frame when it is due. Nothing is mixed,
/// coded or metered; the packets decoded are the producer's own, coded once at the start from its backing track.
class NetworkFloor {
public:
    NetworkFloor(os::FileDescriptor socket, const std::atomic<std::uint64_t>& cycles)
        : socket_(std::move(socket)), cycles_(cycles), decoder_(newDecoder()), packets_(producerPackets()) {}

    void operator()() {
        pollfd incoming{.fd = socket_.get(), .events = POLLIN};
        if (::poll(&incoming, 1, kSessionWaitMs) > 0) receive();
        const std::uint64_t cycles = cycles_.load(std::memory_order_acquire);
        if (cycles <= sentCycles_) return;
        std::size_t bytes = (cycles - std::exchange(sentCycles_, cycles)) * kTakeFrameBytes;
        // As the engine's meters wait for the round that sends the take, and go with it.
        if (const std::uint64_t now = os::monotonicNanoseconds(); now >= metersDue_) {
            bytes += kMeterFrameBytes;
            metersDue_ = now + kMeterPeriodNanoseconds;
        }
        send(bytes);
    }

private:
    struct DecoderEnd {
        void operator()(OpusDecoder* decoder) const noexcept { opus_decoder_destroy(decoder); }
    };

    static std::unique_ptr<OpusDecoder, DecoderEnd> newDecoder() {
        int error = 0;
        std::unique_ptr<OpusDecoder, DecoderEnd> decoder(opus_decoder_create(kRate, 2, &error));
        if (error != OPUS_OK) throw std::runtime_error("no Opus decoder");
        return decoder;
    }

    /// A second of the stand-in producer's backing track, coded as it codes it.
    static std::vector<std::vector<std::uint8_t>> producerPackets() {
        std::vector<std::vector<std::uint8_t>> packets;
        const auto encoder = zv_mcodec_opus().newEncoder(kRate);
        encoder->push(standin::render(standin::testSignal, 0, kRate),
                      [&](ByteView packet, std::uint32_t) { packets.emplace_back(packet.begin(), packet.end()); });
        if (packets.empty()) throw std::runtime_error("the producer's encoder gives no packets");
        return packets;
    }

    void receive() {
        const ssize_t received = ::recv(socket_.get(), inbox_.data(), inbox_.size(), 0);
        if (received <= 0) return;
        for (unread_ += static_cast<std::size_t>(received); unread_ >= kMinusFrameBytes; unread_ -= kMinusFrameBytes) {
            for (int packet = 0; packet < kPacketsPerMinusFrame; ++packet) {
                const auto& bytes = packets_[nextPacket_++ % packets_.size()];
                // A packet that the producer's own encoder made does not fail; if it did, the figure would be void.
                if (opus_decode_float(decoder_.get(), bytes.data(), static_cast<opus_int32>(bytes.size()),
                                      decoded_.data(), kPacketFrames, 0) != kPacketFrames) {
                    throw std::runtime_error("an Opus packet of the producer's does not decode");
                }
            }
        }
    }

    void send(std::size_t bytes) {
        if (outbox_.size() < bytes) outbox_.resize(bytes);
        ::send(socket_.get(), outbox_.data(), bytes, MSG_NOSIGNAL);
    }

    os::FileDescriptor socket_;
    const std::atomic<std::uint64_t>& cycles_;
    std::unique_ptr<OpusDecoder, DecoderEnd> decoder_;
    std::vector<std::vector<std::uint8_t>> packets_;
    std::size_t nextPacket_ = 0;
    std::vector<std::uint8_t> inbox_ = std::vector<std::uint8_t>(64 * 1024);
    std::size_t unread_ = 0;
    std::vector<float> decoded_ = std::vector<float>(2 * kPacketFrames);
    std::vector<std::uint8_t> outbox_;
    std::uint64_t sentCycles_ = 0;
    std::uint64_t metersDue_ = os::monotonicNanoseconds();
};

/// The blackbox's turns with only their write: the card cycles counted since the last turn, in one `pwrite` at the
/// end of a growing file in `folder`, where a segment's frames lie after its header.
class BlackboxFloor {
public:
    BlackboxFloor(const std::filesystem::path& folder, const std::atomic<std::uint64_t>& cycles)
        : file_(::open((folder / "floor.caf").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)),
          cycles_(cycles) {
        if (!file_) throw std::runtime_error("no file for the blackbox's writes");
    }

    void operator()() {
        os::sleepSeconds(kBlackboxTurnSeconds);
        const std::uint64_t cycles = cycles_.load(std::memory_order_acquire);
        if (cycles == writtenCycles_) return;
        const std::uint64_t firstFrame = writtenCycles_ * kPeriodFrames;
        const std::size_t bytes =
            (cycles - std::exchange(writtenCycles_, cycles)) * kPeriodFrames * blackbox::kFrameBytes;
        if (block_.size() < bytes) block_.resize(bytes);
        ::pwrite(file_.get(), block_.data(), bytes, blackbox::offsetOfFrame(firstFrame));
    }

private:
    os::FileDescriptor file_;
    const std::atomic<std::uint64_t>& cycles_;
    std::vector<std::uint8_t> block_;
    std::uint64_t writtenCycles_ = 0;
};

/// The empty rounds with only the work that is fixed in them. In a session, what the codec and the wire fix; without
/// one, the blackbox's writes alone: it records the card's input whether or not a producer is connected, and writes the
/// cycles of the last 20 ms as the engine's does.
class FixedWork {
public:
    FixedWork(const std::filesystem::path& folder, bool inSession) {
        if (inSession) {
            LoopbackConnection connection;
            sink_.emplace(std::move(connection.producerEnd));
            rounds_.start("zv-network", NetworkFloor(std::move(connection.engineEnd), cycles_));
        } else {
            rounds_.start("zv-network", idleNetworkStep);
        }
        rounds_.start("zv-sim-card", cardCycles(cycles_));
        rounds_.start("zv-blackbox", BlackboxFloor(folder, cycles_));
    }

    std::map<std::string, ThreadFigures> stop(double seconds) { return rounds_.stop(seconds); }

private:
    std::atomic<std::uint64_t> cycles_ = 0;
    std::optional<ProducerSink> sink_;
    Rounds rounds_; // last, so that its threads end first
};

/// What `start`'s rounds used over a span, by thread, measured in a process of their own, as the engine and the peers
/// are: beside the probe of an empty wake-up in this one, a wake-up of the rounds then costs what a wake-up of
/// theirs does, where rounds that shared the probe's process came back to their own address space after its
/// wake-ups. The child starts no other work and ends with `_exit`, so that nothing of this process runs twice;
/// `beside` runs here once it has started. Forked while this process has no other thread.
template <typename Start, typename Beside>
std::map<std::string, ThreadFigures> roundsOfTheirOwn(Start start, Beside beside) {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for the rounds' figures");
    const os::FileDescriptor reading(ends[0]);
    os::FileDescriptor writing(ends[1]);
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("the rounds' process does not start");
    if (child == 0) {
        std::string lines;
        try {
            auto rounds = start();
            os::sleepSeconds(kSpanSeconds);
            for (const auto& [thread, used] : rounds.stop(kSpanSeconds)) {
                lines +=
                    thread + ' ' + std::to_string(used.percent) + ' ' + std::to_string(used.wakeupsPerSecond) + '\n';
            }
        } catch (const std::exception& error) {
            lines = std::string("error ") + error.what() + '\n';
        }
        for (std::size_t written = 0; written < lines.size();) {
            const ssize_t wrote = ::write(writing.get(), lines.data() + written, lines.size() - written);
            if (wrote <= 0) ::_exit(1);
            written += static_cast<std::size_t>(wrote);
        }
        ::_exit(0);
    }
    writing = {};
    beside();
    std::string lines;
    std::array<char, 4096> chunk{};
    for (ssize_t got = 0; (got = ::read(reading.get(), chunk.data(), chunk.size())) > 0;) {
        lines.append(chunk.data(), static_cast<std::size_t>(got));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    std::map<std::string, ThreadFigures> threads;
    std::istringstream parsed(lines);
    for (std::string thread; parsed >> thread;) {
        if (thread == "error") {
            std::string why;
            std::getline(parsed, why);
            throw std::runtime_error("the rounds' process:" + why);
        }
        ThreadFigures& used = threads[thread];
        parsed >> used.percent >> used.wakeupsPerSecond;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || threads.empty()) {
        throw std::runtime_error("the rounds' process ended without its figures");
    }
    return threads;
}

/// The rounds that `start` makes, over a span, by thread and together.
template <typename Start>
SpanFigures measureRounds(Start start) {
    std::optional<Conditions> conditions;
    const std::map<std::string, ThreadFigures> threads = roundsOfTheirOwn(start, [&] { conditions.emplace(); });
    SpanFigures figures;
    test::Figures& counters = figures.counters;
    ThreadFigures total;
    for (const auto& [thread, used] : threads) {
        counters["% of one core in " + thread + "'s rounds"] = used.percent;
        counters["wake-ups a second in " + thread + "'s rounds"] = used.wakeupsPerSecond;
        total.percent += used.percent;
        total.wakeupsPerSecond += used.wakeupsPerSecond;
    }
    figures.percent = total.percent;
    counters["% of one core"] = total.percent;
    counters["wake-ups a second"] = total.wakeupsPerSecond;
    const test::WakeupProbe::Cost wakeup = conditions->report(counters, total.percent);
    figures.wakeupMicroseconds = wakeup.processorMicroseconds;
    // A round is one wake-up: what the floor's rounds cost beyond what the machine charges for waking at all.
    if (total.wakeupsPerSecond > 0 && wakeup.processorMicroseconds > 0) {
        counters["µs a round, times an empty wake-up's"] =
            1e4 * total.percent / total.wakeupsPerSecond / wakeup.processorMicroseconds;
    }
    return figures;
}

SpanFigures emptyRounds(bool inSession) {
    return measureRounds([inSession] { return EmptyRounds(inSession); });
}

SpanFigures fixedWork(bool inSession) {
    const test::PrivateHome home;
    return measureRounds([&] { return FixedWork(home.path(), inSession); });
}

/// A row of the table: what it measures in a span, and what its round compares it with.
struct Row {
    enum class Kind {
        peer,   ///< The lighter of the round's peers is what the others are compared with.
        engine, ///< Judged against the lighter peer of its round, at the price of a wake-up beside each.
        floor,  ///< Shown against the lighter peer of its round.
    };

    std::string name;
    Kind kind;
    std::function<SpanFigures()> measure;
    double mostTimesTheLighterPeer = 0; ///< The engine's target.
};

std::vector<Row> allRows() {
    using enum Row::Kind;
    return {
        {"peerJackTrip", peer, peerJackTrip},
        {"peerJamulus", peer, peerJamulus},
        {"engineBesideThePeers", engine, engineInSession, 1.2},
        {"engineWithoutSessionBesideThePeers", engine, engineWithoutSession, 0.5},
        {"emptyRoundsOfASession", floor, [] { return emptyRounds(true); }},
        {"emptyRoundsWithoutSession", floor, [] { return emptyRounds(false); }},
        {"fixedWorkOfASession", floor, [] { return fixedWork(true); }},
        {"fixedWorkWithoutASession", floor, [] { return fixedWork(false); }},
    };
}

/// The rows that `--benchmark_filter` picks, matched as the library matches it: a search for the pattern, an
/// extended regular expression, in the row's whole name, or for what does not match it where the pattern begins
/// with `-`.
std::vector<Row> chosenRows() {
    std::string pattern = benchmark::GetBenchmarkFilter();
    if (pattern.empty() || pattern == "all") pattern = ".";
    const bool leftOut = pattern.front() == '-';
    const std::regex expression(leftOut ? pattern.substr(1) : pattern, std::regex::extended);
    std::vector<Row> rows = allRows();
    std::erase_if(rows,
                  [&](const Row& row) { return std::regex_search(row.name + "/iterations:1", expression) == leftOut; });
    return rows;
}

/// One row's rounds: the figures of each round that measured it, and why the first that could not did not.
struct MeasuredRow {
    std::vector<test::Figures> rounds;
    std::string error;
};

/// Each engine's and floor's figures in a round as multiples of the lighter peer of the same round.
void compareWithTheLighterPeer(const std::vector<Row>& rows, std::vector<std::optional<SpanFigures>>& round) {
    const SpanFigures* lighter = nullptr;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (rows[index].kind == Row::Kind::peer && round[index] &&
            (!lighter || round[index]->percent < lighter->percent))
            lighter = &*round[index];
    }
    if (!lighter || lighter->percent <= 0) return;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (rows[index].kind == Row::Kind::peer || !round[index]) continue;
        SpanFigures& figures = *round[index];
        figures.counters["times the lighter peer"] = figures.percent / lighter->percent;
        // Far from 1, the ratio compares the engine and the peer at different prices of a wake-up, which is most
        // of what either costs: the machine moved between the two spans, not only the work.
        if (rows[index].kind == Row::Kind::engine && lighter->wakeupMicroseconds > 0) {
            figures.counters["an empty wake-up's price, times the lighter peer's"] =
                figures.wakeupMicroseconds / lighter->wakeupMicroseconds;
        }
    }
}

/// Every row once a round, in the order of the table and then back, so that no row is always measured nearest the
/// peers or always last.
std::vector<MeasuredRow> measureInRounds(const std::vector<Row>& rows) {
    std::vector<MeasuredRow> measured(rows.size());
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::optional<SpanFigures>> figures(rows.size());
        for (std::size_t step = 0; step < rows.size(); ++step) {
            const std::size_t index = round % 2 == 0 ? step : rows.size() - 1 - step;
            try {
                figures[index] = rows[index].measure();
            } catch (const std::exception& error) {
                // A peer that is not installed, or does not start, is a row that says so rather than the end of
                // the table.
                if (measured[index].error.empty()) {
                    measured[index].error = "round " + std::to_string(round + 1) + ": " + error.what();
                }
            }
        }
        compareWithTheLighterPeer(rows, figures);
        for (std::size_t index = 0; index < rows.size(); ++index) {
            if (figures[index]) measured[index].rounds.push_back(std::move(figures[index]->counters));
        }
    }
    return measured;
}

/// The figures that a newcomer compares, with the least and the most of the rounds beside their medians; and beside a
/// share that moved, whether its work moved (the wake-ups a second, which the periods fix) or only the price of each
/// (the processor time a wake-up, and an empty one's).
const std::set<std::string> kSpreadShown = {"% of one core",
                                            "% of one core, client and jackd",
                                            "times the lighter peer",
                                            "an empty wake-up's price, times the lighter peer's",
                                            "µs of processor an empty wake-up takes",
                                            "wake-ups a second",
                                            "wake-ups a second, client and jackd",
                                            "µs of processor a wake-up"};
/// What every round must pass, so the least of the rounds: the sound that each side of a peer's call received.
const std::set<std::string> kChecks = {soundReceived("the client"), soundReceived("the hub")};

void publish(benchmark::State& state, const Row& row, const MeasuredRow& measured) {
    if (!measured.error.empty()) return state.SkipWithError(measured.error.c_str());
    for (auto _ : state) {
        for (const auto& [name, value] : test::figuresOfRounds(measured.rounds, kSpreadShown, kChecks)) {
            state.counters[name] = value;
        }
    }
    if (row.mostTimesTheLighterPeer > 0 && state.counters.contains("times the lighter peer")) {
        state.counters["times the lighter peer <="] = row.mostTimesTheLighterPeer;
    }
}

} // namespace
} // namespace zv

int main(int argc, char** argv) try {
    zv::test::runProgramInOwnNamespaces(argv);
    // The JACK servers' registry, sockets and semaphores live in /dev/shm: what a killed server left there
    // would keep the next one from starting ("Too many servers already active").
    zv::test::usePrivateSharedMemory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // All rounds first, so that every row's spans lie within the same minutes; then the table of them.
    const std::vector<zv::Row> rows = zv::chosenRows();
    const std::vector<zv::MeasuredRow> measured = zv::measureInRounds(rows);
    for (std::size_t index = 0; index < rows.size(); ++index) {
        benchmark::RegisterBenchmark(rows[index].name.c_str(),
                                     [&row = rows[index], &figures = measured[index]](benchmark::State& state) {
                                         zv::publish(state, row, figures);
                                     })
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench_peers: %s\n", error.what());
    return 2;
}
