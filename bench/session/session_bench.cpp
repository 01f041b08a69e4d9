// The real application in a whole session on a real display: 720p video both ways, talk, a backing track and a
// take, with the stand-in studio in a network of its own.
//
//     bench_session                  a steady minute: CPU and memory against their targets
//     bench_session --minutes=30     a long session: memory, threads and descriptors each minute, and their slopes;
//                                    each five minutes the round trip, the link's grade, the backing track's
//                                    underruns and the frames shown; at the end whether every take came whole
//
// In the long session the producer rolls its transport, a take of two minutes every three, and the relay runs as a
// process of its own, whose memory is sampled beside the application's.

#include "engine/util/bytes.h"
#include "os/files.h"
#include "os/folders.h"
#include "runtime/json.h"
#include "runtime/net/tls_library.h"
#include "standins/studio/studio.h"
#include "support/basics/build_paths.h"
#include "support/basics/private_home.h"
#include "support/basics/temp_folder.h"
#include "support/qt/spin.h"
#include "support/system/child_process.h"
#include "support/system/namespaces.h"
#include "support/system/private_bus.h"
#include "support/system/private_display.h"
#include "support/system/private_keyring.h"
#include "support/system/process_usage.h"
#include "support/system/run_benchmarks.h"
#include "tools/rehearse/take_report.h"

#include "codec_floor.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <list>
#include <map>
#include <numbers>
#include <numeric>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <ctime>

#include <sys/resource.h>

namespace zv {
namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;
constexpr std::uint32_t kRate = 48000;
constexpr double kSettleSeconds = 5;
constexpr double kMinuteSeconds = 60;
/// What the application may take of one core beside one side of a real browser's call in the same minute, where our
/// own codec leaves room for it.
constexpr double kTimesOneSideOfTheBrowser = 0.5;
/// What a session must do beyond the codec at the periods that it is given, as times one side: the engine's threads,
/// talk's Opus, the transport of both ways and two pictures shown at 30 frames a second (bench/README.md). The least
/// that the row can take is the codec's floor with this beside it.
constexpr double kBeyondTheCodec = 0.3;

/// What the row is judged against: the target, or the least that the session can take where that lies above it.
double judgedAgainst(double codecFloor) {
    return std::max(kTimesOneSideOfTheBrowser, codecFloor + kBeyondTheCodec);
}
/// Seconds over which the codec floor is measured, after two to settle.
constexpr double kCodecFloorSeconds = 30;
/// What each way of the browser's call must send and decode of its 30 frames a second to be the same work as the
/// application's: a browser starved of a processor sends fewer, and would be cheaper for it.
constexpr double kLeastBrowserFramesASecond = 0.9 * kFps;
/// Talk's voice in each way: Opus in packets of 20 ms, played at 48 kHz. A way that sends, receives or plays less than
/// this share of it, or whose sound is quieter than a tone that peaks at -40 dB of full scale, carries less than the
/// application's talk does.
constexpr double kVoicePacketsASecond = 50;
constexpr double kVoiceRate = 48000;
constexpr double kLeastVoiceShare = 0.9;
constexpr double kLeastVoiceLevel = 0.01;
/// A way that sends more packets than this share of talk's carries more than talk does: Opus in shorter packets.
constexpr double kMostVoiceShare = 1.1;
/// The application's talk goes in blocks of 10 ms each way; its meters give levels in dB of full scale.
constexpr double kVoiceBlocksASecond = 100;
constexpr double kLeastVoiceDb = -40;

/// The slopes below which a long session counts as flat. Memory (its own, less the backing track's) that grew by this
/// much a minute would add 120 MB over an eight-hour day, under a third of the budget; a fit over 25 minutes of the
/// allocator's churn of a few megabytes has an error of about a twentieth of a megabyte a minute. A thread or a
/// descriptor more every twenty minutes is a leak; fewer cannot be told from the coming and going of the video's and
/// the network's own.
constexpr double kFlatMegabytesPerMinute = 0.25;
constexpr double kFlatCountPerMinute = 0.05;
/// Minutes that the fit leaves out, while caches, pools and the codecs' buffers fill.
constexpr int kWarmUpMinutes = 5;

// The long session's producer records a take this long every period, the first as the measurement begins. A
// stopped take is confirmed once it has arrived whole and the blackbox's files of it are closed, which their short
// segments make a matter of seconds; after this long it is compared as the blackbox holds it.
constexpr double kTakeSeconds = 120;
constexpr double kTakePeriodSeconds = 180;
constexpr const char* kSegmentMinutes = "0.2";
constexpr double kBlackboxWaitSeconds = 30;
constexpr double kBlackboxLookSeconds = 2;
/// How often the long session rolls the transport and reads the probe log.
constexpr auto kStep = 500ms;
constexpr auto kLastTakePatience = std::chrono::minutes(2);

/// The figures of the long session go by windows of this many minutes.
constexpr int kWindowMinutes = 5;
/// The targets of a long session: the last window's round trip against the first's, memory in the last window
/// against the second (the first fills caches and pools).
constexpr double kMostRoundTripGrowth = 1.5;
constexpr double kMostMemoryGrowth = 1.05;

/// What the application has written of its state; null before its first line.
Json lastProbeLine(const std::filesystem::path& path) {
    const std::string text = os::readFile(path).value_or("");
    const std::size_t end = text.rfind('\n');
    if (end == std::string::npos) return nullptr;
    const std::size_t begin = text.rfind('\n', end - 1);
    const std::size_t start = begin == std::string::npos ? 0 : begin + 1;
    const Json line = Json::parse(text.substr(start, end - start), nullptr, false);
    return line.is_discarded() ? nullptr : line;
}

/// The newest log that the application's engine writes.
std::optional<std::filesystem::path> engineLog() {
    std::optional<std::filesystem::path> newest;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(os::folder(os::Folder::logs) / "ZOLVANE", error)) {
        if (entry.path().filename().string().starts_with("performer-app-") && (!newest || entry.path() > *newest)) {
            newest = entry.path();
        }
    }
    return newest;
}

/// The engine's last status line, which it writes each second of a session; empty before the first.
std::string lastStatusLine() {
    const std::optional<std::filesystem::path> log = engineLog();
    const std::string text = log ? os::readFile(*log).value_or("") : "";
    const std::size_t status = text.rfind("STAT сессия");
    if (status == std::string::npos) return {};
    return text.substr(status, text.find('\n', status) - status);
}

/// The number after `label` in a status line; 0 without one.
double statusFigure(const std::string& line, std::string_view label) {
    const std::size_t figure = line.find(label);
    return figure == std::string::npos ? 0 : std::strtod(line.c_str() + figure + label.size(), nullptr);
}

/// What the backing-track memory holds; 0 when it is off.
double backingTrackMegabytes(const std::string& statusLine) {
    return statusFigure(statusLine, ", ОЗУ ");
}

/// Frames of the backing track that the card found missing when it was due, since the session began.
double underrunFrames(const std::string& statusLine) {
    return statusFigure(statusLine, "минус-срыв ");
}

struct Sample {
    double minute = 0;
    double percentOfOneCore = 0;
    double pssMegabytes = 0;
    double anonymousMegabytes = 0;
    double backingTrackMegabytes = 0;
    int threads = 0;
    int descriptors = 0;
    double underrunFrames = 0;
    bool engineStatusSeen = false; ///< Without a status line, the underruns above are not known.
    // The long session's stand-ins: the relay's process, and this one with the studio.
    double relayPssMegabytes = 0;
    double relayAnonymousMegabytes = 0;
    double studioAnonymousMegabytes = 0;
    /// The machine's load average over the last minute, as the minute ended.
    double loadAverage = 0;

    /// What the budget counts.
    [[nodiscard]] double besides() const { return pssMegabytes - backingTrackMegabytes; }
    /// What a leak would raise. The share of the libraries in PSS moves with what other processes map.
    [[nodiscard]] double ownBesides() const { return anonymousMegabytes - backingTrackMegabytes; }
};

/// The least-squares slope of `value` over the minutes of `samples`.
double slope(std::span<const Sample> samples, double (*value)(const Sample&)) {
    const auto count = static_cast<double>(samples.size());
    double meanX = 0;
    double meanY = 0;
    for (const Sample& sample : samples) {
        meanX += sample.minute / count;
        meanY += value(sample) / count;
    }
    double covariance = 0;
    double variance = 0;
    for (const Sample& sample : samples) {
        covariance += (sample.minute - meanX) * (value(sample) - meanY);
        variance += (sample.minute - meanX) * (sample.minute - meanX);
    }
    return variance > 0 ? covariance / variance : 0;
}

/// The lines that the application has added to its probe log since the last call.
class ProbeReader {
public:
    explicit ProbeReader(std::filesystem::path path) : path_(std::move(path)) {}

    std::vector<Json> newLines() {
        std::ifstream file(path_, std::ios::binary);
        file.seekg(static_cast<std::streamoff>(read_));
        const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        std::vector<Json> lines;
        for (std::size_t start = 0, end = 0; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            read_ += end + 1 - start;
            Json line = Json::parse(text.substr(start, end - start), nullptr, false);
            if (line.is_object()) lines.push_back(std::move(line));
        }
        return lines;
    }

private:
    std::filesystem::path path_;
    std::size_t read_ = 0;
};

/// The stand-in studio and the application in one session, on this thread's event loop. A long one adds the
/// producer's transport and takes, and runs the relay as a process of its own.
class WholeSession {
public:
    enum class Plan { steadyMinute, longSession };
    /// Whether each side shows the other its camera, or neither sends a picture: the same session with none of the
    /// video's work.
    enum class Pictures { bothWays, none };

    /// A long session rolls the takes of `minutes`, and starts none after them.
    explicit WholeSession(Plan plan, int minutes = 0, Pictures pictures = Pictures::bothWays)
        : plan_(plan),
          pictures_(pictures),
          plannedSeconds_(minutes * kMinuteSeconds),
          studio_(service_, studioOptions()) {
        const std::filesystem::path program = test::programPath("PerformerApp");
        test::Command command{program, "--sim-card", "--allow-loopback", "--probe-log", probeLog_};
        if (pictures_ == Pictures::bothWays) {
            // The studio of the tests shows a small picture; a real one, its camera. On the machine that the
            // application keeps busy, the studio's encoder would trade that picture's size for its frame rate.
            studio_.peer().video.testKeepResolution();
            studio_.peer().showPicture(kWidth, kHeight, kFps);
            command.insert(command.end(), {"--synthetic-camera", "--camera-on"});
        }
        if (plan_ == Plan::longSession) {
            // Short segments close the blackbox's files of a take within seconds, so that it can be compared.
            command.insert(command.end(), {"--bb-dir", blackbox_.string(), "--bb-seg-min", kSegmentMinutes});
            transport_.emplace(studio_.producer());
            transport_->mayConfirm = [this](const standin::StudioTransport::Take& take) { return compared(take); };
        }
        command.push_back(studio_.inviteLink().toStdString());
        app_.emplace(command, test::EnvironmentChanges{{"ZOLVANE_SERVICE_PROFILE", service_.profileFile().string()},
                                                       {"PERFORMER_LANG", "en"},
                                                       {"QT_QPA_PLATFORM", std::nullopt}});
    }

    /// Waits until the window is shown and the session carries talk, the take and 720p both ways; then starts
    /// recording. An empty answer when it did, else what is missing.
    std::string begin() {
        if (!test::spinUntil([&] { return display_.findWindow("^ZOLVANE$").has_value(); })) return "no window";
        const bool pictures = pictures_ == Pictures::bothWays;
        const auto carries = [pictures](const Json& line) {
            const auto video = [&] {
                return line.value("rvideo", "") == "live" && line.value("v_shown", 0) > 0 &&
                       line.value("v_sw", 0) == kWidth && line.value("v_rw", 0) == kWidth;
            };
            return line.is_object() && line.value("linked", false) && line.value("talk", "") == "good" &&
                   line.value("take_frames", 0) > 0 && (!pictures || video());
        };
        if (!waitForProbe(carries)) {
            return std::string(pictures ? "no session with talk, a take and 720p both ways: "
                                        : "no session with talk and a take: ") +
                   probe().dump();
        }
        if (transport_) {
            transport_->record();
        } else {
            studio_.startRecording();
        }
        if (!waitForProbe([](const Json& line) { return line.value("rec", 0) > 0; })) return "no recording";
        test::spinFor(std::chrono::milliseconds(static_cast<int>(kSettleSeconds * 1000)));
        if (pictures) display_.saveScreenshot(test::artifactPath("bench/session.png"));
        // What the probe log says from here on is measured.
        static_cast<void>(probeLines_.newLines());
        begun_ = std::chrono::steady_clock::now();
        return {};
    }

    /// Spins for a minute and says what the application used in it. A long session rolls the transport meanwhile,
    /// and hands each line of the probe log to `seen`.
    Sample minute(double number, const std::function<void(const Json&)>& seen = {}) {
        const double before = test::statCpuSecondsOf(pid());
        if (transport_) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(static_cast<int>(kMinuteSeconds));
            while (std::chrono::steady_clock::now() < end) {
                test::spinFor(kStep);
                roll();
                for (const Json& line : probeLines_.newLines()) {
                    if (seen) seen(line);
                }
            }
        } else {
            test::spinFor(std::chrono::milliseconds(static_cast<int>(kMinuteSeconds * 1000)));
        }
        const std::string status = lastStatusLine();
        Sample sample{.minute = number,
                      .percentOfOneCore = 100 * (test::statCpuSecondsOf(pid()) - before) / kMinuteSeconds,
                      .pssMegabytes = test::pssMegabytesOf(pid()),
                      .anonymousMegabytes = test::anonymousMegabytesOf(pid()),
                      .backingTrackMegabytes = backingTrackMegabytes(status),
                      .threads = test::threadCountOf(pid()),
                      .descriptors = test::descriptorCountOf(pid()),
                      .underrunFrames = underrunFrames(status),
                      .engineStatusSeen = !status.empty(),
                      .studioAnonymousMegabytes = test::anonymousMegabytesOf(::getpid()),
                      .loadAverage = test::loadAverage()};
        if (!relays_.empty()) {
            sample.relayPssMegabytes = test::pssMegabytesOf(relays_.back().pid());
            sample.relayAnonymousMegabytes = test::anonymousMegabytesOf(relays_.back().pid());
        }
        return sample;
    }

    /// As a producer works: the take is stopped, confirmed, and the next one begins.
    void nextTake() {
        studio_.stopRecording();
        studio_.confirmTake();
        studio_.startRecording();
    }

    /// The takes that a long session's schedule starts: one at its beginning and one each period after, within
    /// its minutes.
    [[nodiscard]] int scheduledTakes() const {
        return static_cast<int>(std::ceil(plannedSeconds_ / kTakePeriodSeconds));
    }

    /// A long session's takes, once the one that records is stopped and each has been confirmed or has waited
    /// long enough; and how each was judged when it was confirmed.
    struct Takes {
        int count = 0;
        int asPlayed = 0; ///< Confirmed, and at the producer as the card played it and as the blackbox holds it.
        int withoutFrames = 0;
        std::string unlike; ///< What the others lacked.
    };
    Takes finishTakes() {
        if (transport_->state() == standin::StudioTransport::State::recording) transport_->record();
        transport_->confirm();
        const auto allConfirmed = [&] {
            transport_->tick();
            return std::ranges::all_of(transport_->takes(), &standin::StudioTransport::Take::confirmed);
        };
        static_cast<void>(test::spinUntil(allConfirmed, kLastTakePatience));
        Takes takes;
        for (const standin::StudioTransport::Take& take : transport_->takes()) {
            ++takes.count;
            const std::string name = "take " + std::to_string(take.number);
            const auto judged = judged_.find(take.number);
            if (!take.confirmed || judged == judged_.end()) {
                takes.unlike += name + " never arrived whole; ";
                continue;
            }
            const rehearsal::TakeJudgement& judgement = judged->second;
            if (judgement.blackbox.frames == 0) ++takes.withoutFrames;
            if (judgement.asPlayed()) {
                ++takes.asPlayed;
                continue;
            }
            const rehearsal::BlackboxCopy& copy = judgement.blackbox;
            takes.unlike += name + ": of " + std::to_string(copy.frames) + " frames " +
                            std::to_string(judgement.notArrived) + " never reached the producer; the blackbox held " +
                            std::to_string(copy.held) + ", " + std::to_string(copy.differing) +
                            " of them with other bits at the producer and " + std::to_string(copy.notAtProducer) +
                            " not there; " + judgement.card.said(static_cast<int>(take.number), kRate) + "; ";
        }
        return takes;
    }

    /// Keeps the application's logs, its probe log and the studio's log in `folder`, beside the run's table.
    void keepLogs(const std::filesystem::path& folder) const {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        for (const auto& entry : std::filesystem::directory_iterator(os::folder(os::Folder::logs) / "ZOLVANE", error)) {
            std::filesystem::copy_file(entry.path(), folder / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing, error);
        }
        std::filesystem::copy_file(probeLog_, folder / "probe.log", std::filesystem::copy_options::overwrite_existing,
                                   error);
        static_cast<void>(os::writeFileAtomically(folder / "application-errors.log", app_->errors()));
        static_cast<void>(
            os::writeFileAtomically(folder / "studio.log", studio_.peer().log.join('\n').toStdString() + '\n'));
    }

    [[nodiscard]] pid_t pid() const { return app_->pid(); }
    [[nodiscard]] bool running() const { return app_->running(); }
    [[nodiscard]] Json probe() const { return lastProbeLine(probeLog_); }
    /// The application's, then the studio's.
    [[nodiscard]] std::string log() const {
        return app_->errors() + "The studio's log:\n" + studio_.peer().log.join('\n').toStdString() + '\n';
    }

private:
    [[nodiscard]] standin::StudioOptions studioOptions() {
        standin::StudioOptions options{.way = standin::StudioOptions::Way::hub, .producer = {.opus = true}};
        options.showsPicture = pictures_ == Pictures::bothWays;
        if (plan_ == Plan::steadyMinute) {
            options.switches = {.rolling = true, .acknowledges = true};
        } else {
            options.startsRelay = [this](const standin::Relay::Options& relay) { return startRelayProgram(relay); };
            // Each take is judged against what the simulated card played, which its input hears again: the backing
            // track, which then goes lossless, and no voice of the producer's, which would be in the take.
            options.producer.opus = false;
            options.toneAmplitude = 0;
        }
        return options;
    }

    /// A relay as its own process, so that its memory is its own; its token and key go by private files.
    std::uint16_t startRelayProgram(const standin::Relay::Options& options) {
        const std::filesystem::path folder = home_.path() / options.name;
        for (const auto& [name, content] :
             {std::pair{"relay.crt", options.certificatePem}, std::pair{"relay.key", options.keyPem},
              std::pair{"token", options.token}}) {
            if (const std::error_code error = os::writeFileAtomically(folder / name, content))
                throw std::runtime_error("cannot write " + (folder / name).string() + ": " + error.message());
        }
        test::ChildProcess& relay = relays_.emplace_back(test::Command{
            test::programPath("zv-relay"), "--address", options.address, "--port", "0", "--cert", folder / "relay.crt",
            "--key", folder / "relay.key", "--token-file", folder / "token", "--name", options.name});
        constexpr std::string_view kListening = "listening on port ";
        if (!relay.waitForOutput(kListening)) throw std::runtime_error("zv-relay did not start: " + relay.errors());
        const std::string output = relay.output();
        return static_cast<std::uint16_t>(std::stoul(output.substr(output.find(kListening) + kListening.size())));
    }

    /// A take of two minutes every three, as a producer records, listens and records again.
    void roll() {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun_).count();
        const bool due = seconds < plannedSeconds_ && std::fmod(seconds, kTakePeriodSeconds) < kTakeSeconds;
        if (due != (transport_->state() == standin::StudioTransport::State::recording)) {
            transport_->record();
            if (!due) transport_->confirm();
        }
        transport_->tick();
    }

    /// Whether a whole take may be confirmed: once it has been judged, on a thread of its own, when the blackbox
    /// holds all of it or has had long enough to. Neither the wait nor the judgement holds up this thread, which
    /// runs the studio's events, nor holds the producer's lock for long.
    bool compared(const standin::StudioTransport::Take& take) {
        if (judged_.contains(take.number)) return true;
        auto [judging, fresh] = judging_.try_emplace(take.number);
        if (fresh) {
            judging->second = std::async(std::launch::async, [this, session = take.session, tags = take.tags,
                                                              performer = studio_.producer().performer()] {
                const auto first = std::chrono::steady_clock::now();
                while (rehearsal::blackboxHolds(blackbox_, session, tags) < tags.length() &&
                       std::chrono::steady_clock::now() - first < std::chrono::duration<double>(kBlackboxWaitSeconds)) {
                    std::this_thread::sleep_for(std::chrono::duration<double>(kBlackboxLookSeconds));
                }
                return rehearsal::judgeTake(blackbox_, studio_.producer(), session, tags, performer);
            });
        }
        if (judging->second.wait_for(0s) != std::future_status::ready) return false;
        judged_[take.number] = judging->second.get();
        judging_.erase(judging);
        return true;
    }

    bool waitForProbe(const std::function<bool(const Json&)>& test) const {
        return test::spinUntil([&] { return app_->running() && test(probe()); });
    }

    const Plan plan_;
    const Pictures pictures_;
    const double plannedSeconds_;
    const test::PrivateHome home_;
    const std::filesystem::path probeLog_ = home_.path() / "probe.log";
    const std::filesystem::path blackbox_ = home_.path() / "blackbox";
    ProbeReader probeLines_{probeLog_};
    standin::StudioService service_;
    const test::PrivateBus bus_;
    const test::PrivateKeyring keyring_{bus_};
    const test::PrivateDisplay display_;
    /// Outlive the studio, which leaves them first.
    std::list<test::ChildProcess> relays_;
    mutable standin::Studio studio_;
    std::optional<standin::StudioTransport> transport_;
    std::map<std::int64_t, rehearsal::TakeJudgement> judged_;
    std::chrono::steady_clock::time_point begun_;
    mutable std::optional<test::ChildProcess> app_;
    /// Last, so that a judgement under way ends before what it reads.
    std::map<std::int64_t, std::future<rehearsal::TakeJudgement>> judging_;
};

void reportFigures(benchmark::State& state, const Sample& sample) {
    // For information: the share is judged as times one side of the browser's call in the same minute.
    state.counters["% of one core"] = sample.percentOfOneCore;
    state.counters["MB besides the backing-track memory"] = sample.besides();
    state.counters["MB besides the backing-track memory <="] = 400;
    state.counters["MB of the backing-track memory"] = sample.backingTrackMegabytes;
    state.counters["PSS MB"] = sample.pssMegabytes;
}

/// The mean of the processors' clock rates as the kernel last saw them; 0 when it does not say.
double processorMegahertz() {
    const std::string info = os::readFile("/proc/cpuinfo").value_or("");
    double sum = 0;
    int count = 0;
    for (std::size_t at = info.find("cpu MHz"); at != std::string::npos; at = info.find("cpu MHz", at + 1)) {
        sum += std::strtod(info.c_str() + info.find(':', at) + 1, nullptr);
        ++count;
    }
    return count > 0 ? sum / count : 0;
}

/// How fast a count grew between two lines that stamp their time in seconds as "t".
double countPerSecond(const Json& before, const Json& after, const char* key) {
    const double seconds = after.value("t", 0.0) - before.value("t", 0.0);
    return seconds > 0 ? (after.value(key, 0.0) - before.value(key, 0.0)) / seconds : 0.0;
}

/// What the figure depends on besides the application: what the encoder and the decoder were given to do over
/// the minute, how fast the processors ran, how the clock is read and how busy the machine was.
void reportVideo(benchmark::State& state, const Json& before, const Json& after, double loadBefore,
                 const std::string& besides = {}) {
    state.counters["width sent"] = after.value("v_sw", 0);
    state.counters["width sent >="] = kWidth;
    state.counters["height sent"] = after.value("v_sh", 0);
    state.counters["width received"] = after.value("v_rw", 0);
    state.counters["width received >="] = kWidth;
    state.counters["height received"] = after.value("v_rh", 0);
    // Over the time between the two lines that the counts come from, which the application stamps: a line is
    // written twice a second, and the minute's end is not the moment of either.
    const auto perSecond = [&](const char* key) { return countPerSecond(before, after, key); };
    state.counters["frames a second sent"] = perSecond("v_sent");
    state.counters["frames a second received"] = perSecond("v_recv");
    state.counters["frames a second shown"] = perSecond("v_shown");
    state.counters["kbit/s sent"] = after.value("v_skbps", 0.0);
    state.counters["kbit/s received"] = after.value("v_rkbps", 0.0);
    state.counters["processor MHz"] = processorMegahertz();
    state.counters["load average of the machine"] = std::max(loadBefore, test::loadAverage());
    const std::string clock =
        os::readFile("/sys/devices/system/clocksource/clocksource0/current_clocksource").value_or("unknown\n");
    // The encoder's own time a frame (from its queue taking the frame to the coded frame), which a busy machine
    // stretches; and which encoder it is and what it adapts to: a limit of "cpu" would lower what it sends.
    state.counters["encode ms a frame"] = after.value("v_encode_ms", 0.0);
    state.SetLabel("clock source " + clock.substr(0, clock.find('\n')) + ", encoder " +
                   after.value("v_encoder", std::string("unknown")) + " limited by " +
                   after.value("v_limit", std::string("unknown")) + besides);
}

/// How busy the whole machine was over the minute, and what the host took from it: neighbours that share the
/// processors' caches make the same work dearer, and on a virtual machine stolen time stretches every wait.
void reportMachine(benchmark::State& state, const test::MachineTime& before, const test::MachineTime& after,
                   double percentOfOneCore) {
    const double all = after.all - before.all;
    if (all <= 0 || after.processors == 0) return;
    const double seconds = all / after.processors;
    const double busy = (after.busy - before.busy) / seconds;
    state.counters["processors of the machine"] = after.processors;
    state.counters["processors busy"] = busy;
    state.counters["processors busy besides the application"] = std::max(0.0, busy - percentOfOneCore / 100);
    state.counters["% of the machine's time stolen by its host"] = 100 * (after.steal - before.steal) / all;
}

/// The processor time that this thread has used so far, in seconds.
double threadCpuSeconds() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

/// A fixed piece of work, timed in the same run as the application: what it costs done without a break, and done in
/// short bursts with a sleep between them, as the application's threads work at each frame, packet and cycle. The
/// same work costs more in bursts where idle processors sleep and each wake-up finds them slow and their caches cold.
struct Anchor {
    double steadyMicroseconds = 0;
    double burstMicroseconds = 0;
};

class ReferenceWork {
public:
    /// One unit: a pass over 64 KiB, which stays in the processor's nearest caches while it runs.
    void unit() {
        for (std::uint32_t& word : words_) word = (word * 1664525U + 1013904223U) ^ (word >> 7);
        benchmark::DoNotOptimize(words_.data());
        benchmark::ClobberMemory();
    }

private:
    std::vector<std::uint32_t> words_ = std::vector<std::uint32_t>(16384, 1);
};

constexpr double kAnchorSteadySeconds = 1;
constexpr double kAnchorBurstSeconds = 0.0005;
constexpr auto kAnchorSleep = std::chrono::milliseconds(5);
constexpr int kAnchorBursts = 500;

Anchor measureAnchor() {
    ReferenceWork work;
    Anchor anchor;
    long units = 0;
    const double start = threadCpuSeconds();
    while (threadCpuSeconds() - start < kAnchorSteadySeconds) {
        work.unit();
        ++units;
    }
    anchor.steadyMicroseconds = 1e6 * (threadCpuSeconds() - start) / static_cast<double>(units);
    const long unitsABurst = std::max(1L, std::lround(kAnchorBurstSeconds * 1e6 / anchor.steadyMicroseconds));
    double used = 0;
    for (int burst = 0; burst < kAnchorBursts; ++burst) {
        std::this_thread::sleep_for(kAnchorSleep);
        const double before = threadCpuSeconds();
        for (long unit = 0; unit < unitsABurst; ++unit) work.unit();
        used += threadCpuSeconds() - before;
    }
    anchor.burstMicroseconds = 1e6 * used / static_cast<double>(unitsABurst * kAnchorBursts);
    return anchor;
}

/// The anchor, on a thread of its own while this one keeps the studio's events going.
Anchor measureAnchorBeside() {
    Anchor anchor;
    std::atomic<bool> done = false;
    std::thread thread([&] {
        anchor = measureAnchor();
        done = true;
    });
    static_cast<void>(test::spinUntil([&] { return done.load(); }, std::chrono::minutes(1)));
    thread.join();
    return anchor;
}

void reportAnchor(benchmark::State& state, const Anchor& anchor) {
    state.counters["anchor µs, steady"] = anchor.steadyMicroseconds;
    state.counters["anchor µs, in bursts"] = anchor.burstMicroseconds;
    state.counters["anchor bursts / steady"] = anchor.burstMicroseconds / anchor.steadyMicroseconds;
}

/// What the browser's page last said of its call; null before its first line.
Json lastCallLine(const std::string& errors) {
    constexpr std::string_view kMark = "\"CALL ";
    const std::size_t mark = errors.rfind(kMark);
    if (mark == std::string::npos) return nullptr;
    const std::size_t start = mark + kMark.size();
    // The console's line goes on after the message with where it came from.
    const std::size_t end = errors.rfind('}', errors.find('\n', start));
    if (end == std::string::npos || end < start) return nullptr;
    const Json line = Json::parse(errors.substr(start, end + 1 - start), nullptr, false);
    return line.is_discarded() ? nullptr : line;
}

/// A process and the processes that it started, and theirs.
std::vector<pid_t> processTreeOf(pid_t root) {
    std::map<pid_t, pid_t> parents;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = os::readFile(entry.path() / "stat").value_or("");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // After the name: the state, then the parent.
        parents[std::stoi(name)] = static_cast<pid_t>(std::strtol(stat.c_str() + close + 4, nullptr, 10));
    }
    std::vector<pid_t> tree;
    for (const auto& [process, parent] : parents) {
        for (pid_t up = process; up > 1; up = parents.contains(up) ? parents[up] : 0) {
            if (up == root) {
                tree.push_back(process);
                break;
            }
        }
    }
    return tree;
}

/// The kind of a browser's process, from its command line: "renderer", "gpu-process", "utility" and so on, or
/// "main process".
std::string browserProcessKind(pid_t process) {
    const std::string line = os::readFile("/proc/" + std::to_string(process) + "/cmdline").value_or("");
    constexpr std::string_view kType = "--type=";
    const std::size_t at = line.find(kType);
    if (at == std::string::npos) return "main process";
    const std::size_t start = at + kType.size();
    // The browser writes its processes' titles over their arguments, with spaces between them.
    return line.substr(start, line.find_first_of(std::string_view(" \0", 2), start) - start);
}

/// The ways of the browser's call in one of its page's lines, each as its sending side's and its receiving side's
/// statistics give it; none in a line that has no call yet.
std::vector<Json> callWays(const Json& line) {
    if (!line.is_object() || !line.contains("ways") || !line["ways"].is_array()) return {};
    return line["ways"].get<std::vector<Json>>();
}

/// Whether one way carries what the application's call carries: 1280x720 sent and received in H.264's constrained
/// baseline (a profile of 42 with the constraint flag of 0xe0), and frames decoded; and the voice in Opus as talk
/// codes it, one channel at no more than 48 kbit/s, sent and received.
bool carriesTheCall(const Json& way) {
    const std::string voiceFormat = way.value("voice_fmtp", "");
    return way.value("codec", "") == "video/H264" && way.value("codec_received", "") == "video/H264" &&
           way.value("fmtp", "").find("profile-level-id=42e0") != std::string::npos &&
           way.value("width", 0) == kWidth && way.value("height", 0) == kHeight &&
           way.value("width_received", 0) == kWidth && way.value("height_received", 0) == kHeight &&
           way.value("frames_decoded", 0) > 0 && way.value("voice_codec", "") == "audio/opus" &&
           way.value("voice_codec_received", "") == "audio/opus" &&
           voiceFormat.find("sprop-stereo=0") != std::string::npos &&
           voiceFormat.find("useinbandfec=1") != std::string::npos &&
           voiceFormat.find("usedtx=0") != std::string::npos &&
           voiceFormat.find("maxaveragebitrate=48000") != std::string::npos &&
           way.value("voice_packets_received", 0) > 0;
}

/// The voice of each side of the browser's call: a second of a tone, as the studio talks (1000 Hz at 0.3 of full
/// scale), in 16 bits at 48 kHz in one channel, which the browser's made-up microphone plays over and over. A whole
/// number of periods, so that it joins without a click. The microphone's own sound, a short beep each half second and
/// silence between, is not what talk carries.
std::string voiceWave() {
    constexpr std::uint32_t kWaveRate = 48000;
    constexpr double kHertz = 1000;
    constexpr double kAmplitude = 0.3;
    constexpr std::uint32_t kHeaderBytes = 44;
    constexpr std::uint32_t kDataBytes = 2 * kWaveRate;
    constexpr std::uint16_t kIntegerFormat = 1;
    std::vector<std::uint8_t> file(kHeaderBytes + kDataBytes);
    ByteWriter out(file);
    out.text("RIFF").u32(kHeaderBytes - 8 + kDataBytes).text("WAVE");
    out.text("fmt ").u32(16).u16(kIntegerFormat).u16(1).u32(kWaveRate).u32(2 * kWaveRate).u16(2).u16(16);
    out.text("data").u32(kDataBytes);
    for (std::uint32_t sample = 0; sample < kWaveRate; ++sample) {
        const double value = kAmplitude * std::sin(2 * std::numbers::pi * kHertz * sample / kWaveRate);
        out.i16(static_cast<std::int16_t>(std::lround(32767 * value)));
    }
    return std::string(asText(out.written()));
}

/// A real browser's video call, to judge the session's figure against in the same run: Debian's `chromium`, headless,
/// shows browser_call.html, where two peer connections in the same page call each other over the loopback, each
/// sending its own picture drawn as the synthetic camera draws its own at 1280x720 and 30 frames a second in H.264's
/// constrained baseline, and showing the other's. Each half of the page is one side, which codes its picture and
/// decodes the other's, as the application does. The browser codes H.264 in software, with OpenH264, as the
/// application does: `--disable-gpu` leaves it no accelerated encoder, and the page's statistics name the encoder
/// that it used.
class BrowserCall {
public:
    BrowserCall()
        : process_({"chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                    "--user-data-dir=" + profile_.path().string(), "--window-size=2560,720",
                    // The camera that the page asks for to be told the encoder's name, the microphones that its
                    // sides talk into, and no question about them.
                    "--use-fake-ui-for-media-stream", "--use-fake-device-for-media-stream",
                    "--use-file-for-fake-audio-capture=" + writtenVoice(profile_).string(),
                    // The network namespace has only the loopback, where peer connections look for no candidates.
                    "--allow-loopback-in-peer-connection", "--autoplay-policy=no-user-gesture-required",
                    // The page's console lines, on standard error.
                    "--enable-logging=stderr", "--v=0",
                    "file://" + test::sourcePath("bench/session/browser_call.html").string()}) {}

    /// Waits until the call sends and shows 1280x720 in H.264's constrained baseline each way, with the voice in
    /// Opus, and five seconds more; empty when it did, else what is missing.
    std::string begin() {
        const auto sending = [&] {
            const Json line = this->line();
            return callWays(line).size() == 2 && std::ranges::all_of(callWays(line), carriesTheCall);
        };
        if (!test::spinUntil([&] { return process_.running() && sending(); })) {
            const Json last = line();
            return "the browser's call does not send 1280x720 in H.264's constrained baseline and its voice in "
                   "talk's Opus both ways: " +
                   (last.is_null() ? test::lastLines(process_.errors(), 3) : last.dump());
        }
        givePriorityOfThisProcess();
        test::spinFor(std::chrono::milliseconds(static_cast<int>(kSettleSeconds * 1000)));
        return {};
    }

    /// Threads of the browser that kept a lower priority than this process's, which the application's threads
    /// inherit: those that the browser set lower itself, which the benchmark's namespaces may not raise. A thread
    /// above it cannot be left, as lowering one is always allowed.
    [[nodiscard]] int threadsAtLowerPriority() const { return lowerPriority_; }

    /// Its processes' user and system time so far, by kind.
    [[nodiscard]] std::map<std::string, double> cpuSeconds() const {
        std::map<std::string, double> seconds;
        for (const pid_t process : processTreeOf(process_.pid())) {
            if (const auto used = statCpuSecondsOf(process)) seconds[browserProcessKind(process)] += *used;
        }
        return seconds;
    }

    [[nodiscard]] Json line() const { return lastCallLine(process_.errors()); }

private:
    /// Where the voice for the browser's microphones lies, in the browser's own folder.
    static std::filesystem::path writtenVoice(const test::TempFolder& folder) {
        const std::filesystem::path path = folder.path() / "voice.wav";
        if (const std::error_code error = os::writeFileAtomically(path, voiceWave()))
            throw std::runtime_error("cannot write " + path.string() + ": " + error.message());
        return path;
    }

    /// Of a process that may have ended since it was listed.
    static std::optional<double> statCpuSecondsOf(pid_t process) {
        if (!std::filesystem::exists("/proc/" + std::to_string(process) + "/stat")) return std::nullopt;
        try {
            return test::statCpuSecondsOf(process);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    /// Gives each of the browser's threads this process's priority, as the application's have it: the browser
    /// starts its renderers at the default whatever it was started at, and some threads of its own above it.
    void givePriorityOfThisProcess() {
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, 0);
        if (errno != 0) return;
        for (const pid_t process : processTreeOf(process_.pid())) {
            std::error_code error;
            for (const auto& task :
                 std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task", error)) {
                const auto thread = static_cast<id_t>(std::strtol(task.path().filename().c_str(), nullptr, 10));
                if (::setpriority(PRIO_PROCESS, thread, nice) != 0 && errno != ESRCH) ++lowerPriority_;
            }
        }
    }

    const test::TempFolder profile_;
    mutable test::ChildProcess process_;
    int lowerPriority_ = 0;
};

/// What the browser's call sent each way and how, as its page's statistics say.
std::string describeBrowserCall(const Json& line) {
    std::string said;
    for (const Json& way : callWays(line)) {
        const auto text = [&](const char* key) { return way.value(key, std::string("unknown")); };
        said += (said.empty() ? "" : "; ") + text("from") + " to " + text("to") + " " + text("codec") + " (" +
                text("fmtp") + ") coded by " + text("encoder") +
                (way.value("power_efficient", Json()) == true ? " in hardware" : "") + ", decoded by " +
                text("decoder") + ", limited by " + text("limit") + ", sealed with " + text("srtp") + ", its voice " +
                text("voice_codec") + " (" + text("voice_fmtp") + ")";
    }
    return said.empty() ? "unknown" : said;
}

/// Which of our codecs the floor ran, and which of the target and the floor with the rest of a session the row is
/// judged against.
std::string describeCodecFloor(const CodecFloor& floor, double timesOneSide) {
    std::string said = "encoded by " + floor.encoder + ", decoded by " + floor.decoder;
    char judged[200];
    const double least = timesOneSide + kBeyondTheCodec;
    if (least > kTimesOneSideOfTheBrowser) {
        std::snprintf(judged, sizeof judged,
                      " at %.2f times one side, with %.2f beside it above the target of %.2f: judged against %.2f",
                      timesOneSide, kBeyondTheCodec, kTimesOneSideOfTheBrowser, least);
    } else {
        std::snprintf(judged, sizeof judged,
                      " at %.2f times one side, with %.2f beside it within the target: judged against %.2f",
                      timesOneSide, kBeyondTheCodec, kTimesOneSideOfTheBrowser);
    }
    return said + judged;
}

/// How loud a sound was between `first` and `last`, by the statistics' audio level (the peak of each short span, of
/// full scale: 0.3 for the tone), as the root of its mean square: its energy, the sum of the level's square over
/// the seconds, and its length in seconds are the keys given.
double levelBetween(const Json& first, const Json& last, const char* energy, const char* seconds) {
    const double length = last.value(seconds, 0.0) - first.value(seconds, 0.0);
    return length > 0 ? std::sqrt(std::max(0.0, last.value(energy, 0.0) - first.value(energy, 0.0)) / length) : 0;
}

/// What one way of the browser's call carried of the voice over the minute; empty when it carried as much as talk
/// does, else what it lacked. A call whose sound did not flow did less than the application's, and is no measure.
std::string reportBrowserVoice(benchmark::State& state, const Json& way, const Json& first,
                               const std::function<double(const char*)>& perSecond, const std::string& name) {
    const double sent = perSecond("voice_packets_sent");
    const double received = perSecond("voice_packets_received");
    const double played = perSecond("voice_samples_played");
    const double levelSent = levelBetween(first, way, "voice_energy_sent", "voice_seconds_sent");
    const double levelPlayed = levelBetween(first, way, "voice_energy_played", "voice_seconds_played");
    state.counters["voice packets a second the browser sent" + name] = sent;
    state.counters["voice packets a second the browser received" + name] = received;
    state.counters["kbit/s of voice the browser sent" + name] = perSecond("voice_bytes_sent") * 8 / 1000;
    state.counters["voice samples a second the browser played" + name] = played;
    state.counters["voice samples a second the browser concealed" + name] = perSecond("voice_samples_concealed");
    state.counters["level of the voice the browser sent" + name] = levelSent;
    state.counters["level of the voice the browser played" + name] = levelPlayed;
    const double least = kLeastVoiceShare * kVoicePacketsASecond;
    if (sent < least || received < least || sent > kMostVoiceShare * kVoicePacketsASecond ||
        played < kLeastVoiceShare * kVoiceRate || levelSent < kLeastVoiceLevel || levelPlayed < kLeastVoiceLevel) {
        char said[300];
        std::snprintf(said, sizeof said,
                      "the browser's call did not carry its voice%s: %.1f packets a second sent and %.1f received, "
                      "%.0f samples a second played, sent at a level of %.4f and played at %.4f",
                      name.c_str(), sent, received, played, levelSent, levelPlayed);
        return said;
    }
    return {};
}

/// What the application's talk carried over the minute, both ways; empty when it carried its voice as the browser's
/// call must, else what it lacked. A block taken counts whenever WebRTC plays, its silence included, so the levels
/// say whether the blocks held a voice. A session whose talk did not flow, or carried silence, did less than the
/// browser's call, and is no measure.
std::string reportApplicationVoice(benchmark::State& state, const Json& before, const Json& after) {
    const double sent = countPerSecond(before, after, "a_pushed");
    const double received = countPerSecond(before, after, "a_pulled");
    state.counters["voice blocks a second the application sent"] = sent;
    state.counters["voice blocks a second the application received"] = received;
    // What talk coded and sent is read from WebRTC's statistics of the sending side, as the browser's is: its packets
    // and the level of what it coded over the minute. The producer's voice is metered as it reaches the headphones,
    // as the minute begins and as it ends; a meter at silence is written as null.
    const double packetsSent = countPerSecond(before, after, "a_sent");
    const double levelSent = levelBetween(before, after, "a_sent_energy", "a_sent_secs");
    state.counters["voice packets a second the application sent"] = packetsSent;
    state.counters["level of the voice the application sent"] = levelSent;
    const auto levelIn = [](const Json& line, const char* key) {
        const auto found = line.find(key);
        return found != line.end() && found->is_number() ? found->get<double>()
                                                         : -std::numeric_limits<double>::infinity();
    };
    const double levelHeard = std::min(levelIn(before, "b_talk_db"), levelIn(after, "b_talk_db"));
    state.counters["dB of the voice the application heard, the quieter end"] = levelHeard;
    const bool open = before.value("hear", "") == "hear_always" && after.value("hear", "") == "hear_always";
    const double least = kLeastVoiceShare * kVoiceBlocksASecond;
    if (sent < least || received < least || !open || packetsSent < kLeastVoiceShare * kVoicePacketsASecond ||
        !(levelSent >= kLeastVoiceLevel) || !(levelHeard >= kLeastVoiceDb)) {
        char said[360];
        std::snprintf(said, sizeof said,
                      "the application's talk did not carry its voice: %.1f blocks a second handed to WebRTC and "
                      "%.1f taken, its talk %s, %.1f packets a second sent at a level of %.4f, and the producer's "
                      "voice at %.1f dB",
                      sent, received, open ? "open" : "waiting for the talk key", packetsSent, levelSent, levelHeard);
        return said;
    }
    return {};
}

/// The browser's call over its minute, and the application's share over its own as times one side's.
void reportBrowser(benchmark::State& state, const std::map<std::string, double>& before,
                   const std::map<std::string, double>& after, const Json& first, const Json& last,
                   double percentOfOneCore, const CodecFloor& floor) {
    double all = 0;
    for (const auto& [kind, seconds] : after) {
        const auto earlier = before.find(kind);
        const double used = seconds - (earlier == before.end() ? 0 : earlier->second);
        all += used;
        state.counters["% of one core in the browser's " + kind] = 100 * used / kMinuteSeconds;
    }
    const double bothSides = 100 * all / kMinuteSeconds;
    state.counters["% of one core in the browser's call, both sides"] = bothSides;
    // A browser that ended during the minute leaves nothing to judge against, which is a failure, not a pass.
    if (bothSides <= 0) return state.SkipWithError("the browser's call used no processor time over the minute");
    const double oneSide = bothSides / 2;
    state.counters["times one side of the browser's call"] = percentOfOneCore / oneSide;
    // The codec's floor with what the rest of a session must do beside it is the least that the application can
    // take; where that lies above the target, it is what the row is judged against.
    const double codecFloor = floor.percentOfOneCore / oneSide;
    state.counters["codec floor, times one side of the browser's call"] = codecFloor;
    state.counters["times one side of the browser's call <="] = judgedAgainst(codecFloor);
    const std::vector<Json> firstWays = callWays(first);
    const std::vector<Json> lastWays = callWays(last);
    if (firstWays.size() != 2 || lastWays.size() != 2) {
        return state.SkipWithError("the browser's page did not say what its call carried both ways");
    }
    for (std::size_t index = 0; index < lastWays.size(); ++index) {
        const Json& way = lastWays[index];
        const std::string name = ", " + way.value("from", std::string("?")) + " to " + way.value("to", "?");
        // A way that no longer carries the call at the end of its minute did other work than the application's.
        if (!carriesTheCall(way)) {
            const std::string missing =
                "the browser's call no longer carried 1280x720 in H.264's constrained baseline and its voice in talk's "
                "Opus" +
                name + ": " + way.dump();
            return state.SkipWithError(missing.c_str());
        }
        state.counters["width the browser sent" + name] = way.value("width", 0);
        state.counters["width the browser sent" + name + " >="] = kWidth;
        state.counters["height the browser sent" + name] = way.value("height", 0);
        state.counters["height the browser sent" + name + " >="] = kHeight;
        // Over the time between the page's two lines.
        const auto perSecond = [&](const char* key) {
            const double seconds = last.value("t", 0.0) - first.value("t", 0.0);
            return seconds > 0 ? (way.value(key, 0.0) - firstWays[index].value(key, 0.0)) / seconds : 0.0;
        };
        state.counters["frames a second the browser sent" + name] = perSecond("frames_sent");
        state.counters["frames a second the browser sent" + name + " >="] = kLeastBrowserFramesASecond;
        state.counters["frames a second the browser decoded" + name] = perSecond("frames_decoded");
        state.counters["frames a second the browser decoded" + name + " >="] = kLeastBrowserFramesASecond;
        state.counters["frames a second the browser showed" + name] = perSecond("frames_shown");
        state.counters["kbit/s the browser sent" + name] = perSecond("bytes_sent") * 8 / 1000;
        if (const std::string silent = reportBrowserVoice(state, way, firstWays[index], perSecond, name);
            !silent.empty()) {
            return state.SkipWithError(silent.c_str());
        }
    }
}

/// The processors given to the run, and how busy one minute kept them: what it ran there, and anything else.
void reportGivenProcessors(benchmark::State& state, const test::MachineTime& before, const std::string& minute) {
    const test::GivenProcessors given = test::givenProcessorsBetween(before, test::givenProcessorsTime());
    state.counters["processors given"] = given.count;
    state.counters["% busy of the processors given, " + minute] = given.percentBusy;
}

/// The same session with no picture either way, on the same processors with nothing else of the run on them: what the
/// engine's threads, talk's voice both ways and the window take at the periods that they are given, which the
/// pictures' work comes on top of.
struct SessionWithoutPictures {
    double percentOfOneCore = 0;
    double wakeUpsASecond = 0;
    std::string error;
};

SessionWithoutPictures measureSessionWithoutPictures() {
    WholeSession session(WholeSession::Plan::steadyMinute, 0, WholeSession::Pictures::none);
    if (std::string missing = session.begin(); !missing.empty()) return {.error = std::move(missing)};
    const auto threadsBefore = test::threadUseOf(session.pid());
    const Sample sample = session.minute(1);
    const auto threadsAfter = test::threadUseOf(session.pid());
    double runs = 0;
    for (const auto& [thread, use] : threadsAfter) {
        const auto earlier = threadsBefore.find(thread);
        runs += use.runs - (earlier == threadsBefore.end() ? 0 : earlier->second.runs);
    }
    return {.percentOfOneCore = sample.percentOfOneCore, .wakeUpsASecond = runs / kMinuteSeconds};
}

/// A steady minute of the session, then the floor that our codec sets for the same work, then a minute of the same
/// session without pictures, then a minute of the browser's call. Each has the processors given to the run to itself
/// in its turn: the application with the stand-in studio and its display, then the codec alone, then the application
/// again, then the browser, so that none waits for a processor that another holds.
void sessionWith720pBothWays(benchmark::State& state) {
    std::optional<WholeSession> session(std::in_place, WholeSession::Plan::steadyMinute);
    if (const std::string missing = session->begin(); !missing.empty()) {
        std::fputs(session->log().c_str(), stderr);
        return state.SkipWithError(missing.c_str());
    }
    const double loadBefore = test::loadAverage();
    Json probeBefore;
    Json probeAfter;
    Sample sample;
    for (auto _ : state) {
        probeBefore = session->probe();
        const auto threadsBefore = test::threadUseOf(session->pid());
        const test::MachineTime machineBefore = test::machineTime();
        const test::MachineTime givenBefore = test::givenProcessorsTime();
        sample = session->minute(1);
        reportGivenProcessors(state, givenBefore, "the session's minute");
        const test::MachineTime machineAfter = test::machineTime();
        const auto threadsAfter = test::threadUseOf(session->pid());
        probeAfter = session->probe();
        reportMachine(state, machineBefore, machineAfter, sample.percentOfOneCore);
        reportFigures(state, sample);
        // Talk's voice both ways, in blocks of 10 ms: the performer's handed to WebRTC to be coded, and the
        // producer's taken from it decoded, to be set beside what the browser's call carries.
        if (const std::string silent = reportApplicationVoice(state, probeBefore, probeAfter); !silent.empty()) {
            std::fputs(session->log().c_str(), stderr);
            return state.SkipWithError(silent.c_str());
        }
        state.counters["threads"] = sample.threads;
        state.counters["descriptors"] = sample.descriptors;
        // Where it goes, for comparison; threads without a name of their own share the program's. Each wake-up
        // costs a thread more than the work it wakes for where the processors sleep between them.
        double wakeUps = 0;
        for (const auto& [thread, use] : threadsAfter) {
            const auto earlier = threadsBefore.find(thread);
            const test::ThreadUse before = earlier == threadsBefore.end() ? test::ThreadUse{} : earlier->second;
            const double used = 100 * (use.cpuSeconds - before.cpuSeconds) / kMinuteSeconds;
            const double runs = (use.runs - before.runs) / kMinuteSeconds;
            wakeUps += runs;
            if (used < 1) continue;
            state.counters["% of one core in " + thread] = used;
            state.counters["wake-ups a second in " + thread] = runs;
        }
        state.counters["wake-ups a second"] = wakeUps;
    }
    reportAnchor(state, measureAnchorBeside());
    state.counters["peak MB"] = test::peakMegabytesOf(session->pid());
    session.reset();

    // Our own codec alone, at the bit rate that the session sent, on the same processors with nothing else of the
    // run on them.
    const test::MachineTime floorGivenBefore = test::givenProcessorsTime();
    const CodecFloor floor =
        measureCodecFloor(kWidth, kHeight, kFps, probeAfter.value("v_skbps", 0.0), kCodecFloorSeconds);
    reportGivenProcessors(state, floorGivenBefore, "the codec floor's span");
    if (!floor.error.empty()) return state.SkipWithError(floor.error.c_str());
    state.counters["% of one core in the codec floor"] = floor.percentOfOneCore;
    state.counters["% of one core in the codec floor's encoder"] = floor.encoderPercentOfOneCore;
    state.counters["ms a frame in the codec floor's encoder"] = floor.encoderMillisecondsAFrame;
    state.counters["frames a second the codec floor encoded"] = floor.framesEncodedASecond;
    state.counters["frames a second the codec floor encoded >="] = kLeastBrowserFramesASecond;
    state.counters["frames a second the codec floor decoded"] = floor.framesDecodedASecond;
    state.counters["kbit/s the codec floor sent"] = floor.kbitsPerSecond;

    const test::MachineTime withoutGivenBefore = test::givenProcessorsTime();
    const SessionWithoutPictures without = measureSessionWithoutPictures();
    reportGivenProcessors(state, withoutGivenBefore, "the minute without pictures");
    if (!without.error.empty()) return state.SkipWithError(("without pictures: " + without.error).c_str());
    state.counters["% of one core in the session without pictures"] = without.percentOfOneCore;
    state.counters["wake-ups a second in the session without pictures"] = without.wakeUpsASecond;

    // A browser that is not installed, or does not start, is a row that says so rather than the end of the table.
    std::optional<BrowserCall> browser;
    try {
        browser.emplace();
    } catch (const std::exception& error) {
        return state.SkipWithError(error.what());
    }
    if (const std::string missing = browser->begin(); !missing.empty()) return state.SkipWithError(missing.c_str());
    state.counters["browser's threads left at a lower priority than the application's"] =
        browser->threadsAtLowerPriority();
    const Json browserBefore = browser->line();
    const auto browserUsedBefore = browser->cpuSeconds();
    const test::MachineTime givenBefore = test::givenProcessorsTime();
    test::spinFor(std::chrono::milliseconds(static_cast<int>(kMinuteSeconds * 1000)));
    const auto browserUsedAfter = browser->cpuSeconds();
    reportGivenProcessors(state, givenBefore, "the browser's minute");
    const Json browserAfter = browser->line();
    reportBrowser(state, browserUsedBefore, browserUsedAfter, browserBefore, browserAfter, sample.percentOfOneCore,
                  floor);
    const auto codecFloor = state.counters.find("codec floor, times one side of the browser's call");
    if (codecFloor != state.counters.end() && floor.percentOfOneCore > 0) {
        state.counters["codec floor and the session without pictures, times one side of the browser's call"] =
            codecFloor->second.value * (floor.percentOfOneCore + without.percentOfOneCore) / floor.percentOfOneCore;
    }
    reportVideo(state, probeBefore, probeAfter, loadBefore,
                "; the codec floor " +
                    describeCodecFloor(floor, codecFloor == state.counters.end() ? 0 : codecFloor->second.value) +
                    "; the browser's call " + describeBrowserCall(browserAfter));
}

/// Five minutes of a long session, as the probe log and the samples of its minutes tell them.
struct Window {
    int first = 0; ///< Its first minute.
    std::vector<Sample> minutes;
    std::vector<double> roundTrips; ///< Of the session's link, by the engine's own pings, each half second.
    std::map<std::string, double> gradeSeconds;
    double underrunFramesBefore = 0;
    /// Seconds in which the video sent, or received, was smaller than 1280x720.
    double secondsSentSmaller = 0;
    double secondsReceivedSmaller = 0;
    /// The processors given to the run as the window began, and how busy they were over it.
    test::MachineTime givenBefore;
    double percentBusyOfGiven = 0;
    Json firstLine;
    Json lastLine;

    /// Takes one line of the probe log: the time since the line before counts for the grade and the picture sizes
    /// that it showed.
    void see(const Json& line) {
        if (const double roundTrip = line.value("e_rtt", -1.0); roundTrip > 0) roundTrips.push_back(roundTrip);
        if (lastLine.is_object()) {
            const double seconds = line.value("t", 0.0) - lastLine.value("t", 0.0);
            gradeSeconds[lastLine.value("grade", "none")] += seconds;
            if (lastLine.value("v_sw", 0) < kWidth || lastLine.value("v_sh", 0) < kHeight)
                secondsSentSmaller += seconds;
            if (lastLine.value("v_rw", 0) < kWidth || lastLine.value("v_rh", 0) < kHeight)
                secondsReceivedSmaller += seconds;
        } else {
            firstLine = line;
        }
        lastLine = line;
    }

    [[nodiscard]] double roundTrip(double quantile) const {
        if (roundTrips.empty()) return NAN;
        std::vector<double> sorted = roundTrips;
        const auto at = static_cast<std::size_t>(quantile * static_cast<double>(sorted.size() - 1));
        std::ranges::nth_element(sorted, sorted.begin() + static_cast<std::ptrdiff_t>(at));
        return sorted[at];
    }
    [[nodiscard]] double seconds(const std::string& grade) const {
        const auto found = gradeSeconds.find(grade);
        return found == gradeSeconds.end() ? 0 : found->second;
    }
    /// Also the stretch of the window that no probe line covers, beyond the second that its edges may leave out:
    /// a header that said nothing was not seen to be Good.
    [[nodiscard]] double secondsNotGood() const {
        double seconds = 0;
        for (const auto& [grade, length] : gradeSeconds) seconds += grade == "Good" ? 0 : length;
        const double covered = lastLine.is_object() ? lastLine.value("t", 0.0) - firstLine.value("t", 0.0) : 0;
        const double length = kMinuteSeconds * static_cast<double>(minutes.size());
        return seconds + std::max(0.0, length - covered - 1);
    }
    [[nodiscard]] double underruns() const {
        return minutes.empty() ? 0 : minutes.back().underrunFrames - underrunFramesBefore;
    }
    [[nodiscard]] double framesShownASecond() const {
        const double seconds = lastLine.value("t", 0.0) - firstLine.value("t", 0.0);
        return seconds > 0 ? (lastLine.value("v_shown", 0.0) - firstLine.value("v_shown", 0.0)) / seconds : 0;
    }
    [[nodiscard]] double mean(double (*value)(const Sample&)) const {
        return std::transform_reduce(minutes.begin(), minutes.end(), 0.0, std::plus<>(), value) /
               static_cast<double>(std::max<std::size_t>(1, minutes.size()));
    }
};

void printWindowHeading() {
    std::fprintf(stderr,
                 "\nminutes  round trip ms: median  p95  | seconds: Good  Fair  Poor  none | underrun frames"
                 " | frames shown a second | seconds below 720p: sent  received"
                 " | app: %% of one core  PSS MB  own MB | relay MB  studio MB | load  %% busy of processors given\n");
}

void printWindow(const Window& window) {
    std::fprintf(stderr,
                 "%3d-%-3d  %21.1f  %5.1f | %13.0f  %4.0f  %4.0f  %4.0f | %15.0f | %21.1f | %24.0f  %8.0f "
                 "| %17.1f  %6.1f  %6.1f | %8.1f  %9.1f | %4.1f  %24.1f\n",
                 window.first, window.first + static_cast<int>(window.minutes.size()) - 1, window.roundTrip(0.5),
                 window.roundTrip(0.95), window.seconds("Good"), window.seconds("Fair"), window.seconds("Poor"),
                 window.seconds("none"), window.underruns(), window.framesShownASecond(), window.secondsSentSmaller,
                 window.secondsReceivedSmaller,
                 window.mean([](const Sample& sample) { return sample.percentOfOneCore; }),
                 window.mean([](const Sample& sample) { return sample.pssMegabytes; }),
                 window.mean([](const Sample& sample) { return sample.ownBesides(); }),
                 window.mean([](const Sample& sample) { return sample.relayAnonymousMegabytes; }),
                 window.mean([](const Sample& sample) { return sample.studioAnonymousMegabytes; }),
                 window.mean([](const Sample& sample) { return sample.loadAverage; }), window.percentBusyOfGiven);
}

/// The long session's verdicts by window: the round trip and memory at the end against the start, the link Good
/// throughout, no underrun.
void reportWindows(benchmark::State& state, const std::vector<Window>& windows) {
    printWindowHeading();
    for (const Window& window : windows) printWindow(window);
    const Window& last = windows.back();
    if (last.minutes.empty() || !last.minutes.back().engineStatusSeen) {
        return state.SkipWithError("the engine wrote no status line, so its underruns are not known");
    }
    const Window& second = windows[std::min<std::size_t>(1, windows.size() - 1)];
    state.counters["round trip median ms, first window"] = windows.front().roundTrip(0.5);
    state.counters["round trip median ms, last window"] = last.roundTrip(0.5);
    state.counters["round trip median, last window / first"] = last.roundTrip(0.5) / windows.front().roundTrip(0.5);
    state.counters["round trip median, last window / first <="] = kMostRoundTripGrowth;
    state.counters["round trip p95 ms, worst window"] =
        std::ranges::max(windows | std::views::transform([](const Window& window) { return window.roundTrip(0.95); }));
    state.counters["seconds not Good"] =
        std::transform_reduce(windows.begin(), windows.end(), 0.0, std::plus<>(), std::mem_fn(&Window::secondsNotGood));
    state.counters["seconds not Good <="] = 0;
    state.counters["minus underrun frames"] = last.minutes.back().underrunFrames;
    state.counters["minus underrun frames <="] = 0;
    // In every window, not only at the end: a drop for a few seconds in the middle is a fault that the end hides.
    const auto total = [&](double Window::* seconds) {
        return std::transform_reduce(windows.begin(), windows.end(), 0.0, std::plus<>(),
                                     [&](const Window& window) { return window.*seconds; });
    };
    state.counters["seconds sending less than 1280x720"] = total(&Window::secondsSentSmaller);
    state.counters["seconds sending less than 1280x720 <="] = 0;
    state.counters["seconds receiving less than 1280x720"] = total(&Window::secondsReceivedSmaller);
    state.counters["seconds receiving less than 1280x720 <="] = 0;
    const auto own = [](const Sample& sample) { return sample.ownBesides(); };
    const auto relay = [](const Sample& sample) { return sample.relayAnonymousMegabytes; };
    state.counters["own MB, last window / second"] = last.mean(own) / second.mean(own);
    state.counters["own MB, last window / second <="] = kMostMemoryGrowth;
    state.counters["relay MB, last window / second"] = last.mean(relay) / second.mean(relay);
    state.counters["relay MB, last window / second <="] = kMostMemoryGrowth;
}

/// A long session, a take of two minutes every three, with its figures each minute and each window.
void sessionStaysFlat(benchmark::State& state, int minutes) {
    WholeSession session(WholeSession::Plan::longSession, minutes);
    if (const std::string missing = session.begin(); !missing.empty()) {
        std::fputs(session.log().c_str(), stderr);
        return state.SkipWithError(missing.c_str());
    }
    const Json probeBefore = session.probe();
    const double loadBefore = test::loadAverage();
    std::vector<Sample> samples;
    std::vector<Window> windows;
    std::fprintf(stderr, "minute  %% of one core  PSS MB  anonymous MB  backing-track MB  besides MB  own besides MB"
                         "  threads  descriptors  relay PSS MB  relay anonymous MB  studio anonymous MB\n");
    for (auto _ : state) {
        for (int minute = 1; minute <= minutes && session.running(); ++minute) {
            if ((minute - 1) % kWindowMinutes == 0) {
                windows.push_back({.first = minute,
                                   .underrunFramesBefore = samples.empty() ? 0 : samples.back().underrunFrames,
                                   .givenBefore = test::givenProcessorsTime()});
            }
            Window& window = windows.back();
            const Sample& sample =
                samples.emplace_back(session.minute(minute, [&](const Json& line) { window.see(line); }));
            window.minutes.push_back(sample);
            window.percentBusyOfGiven =
                test::givenProcessorsBetween(window.givenBefore, test::givenProcessorsTime()).percentBusy;
            std::fprintf(
                stderr, "%6d  %13.1f  %6.1f  %12.1f  %16.1f  %10.1f  %14.1f  %7d  %11d  %12.1f  %18.1f  %19.1f\n",
                minute, sample.percentOfOneCore, sample.pssMegabytes, sample.anonymousMegabytes,
                sample.backingTrackMegabytes, sample.besides(), sample.ownBesides(), sample.threads, sample.descriptors,
                sample.relayPssMegabytes, sample.relayAnonymousMegabytes, sample.studioAnonymousMegabytes);
            if (minute % kWindowMinutes == 0) {
                printWindowHeading();
                printWindow(window);
            }
        }
    }
    const std::filesystem::path logs = test::artifactPath("bench/long/logs");
    if (static_cast<int>(samples.size()) < minutes) {
        session.keepLogs(logs);
        std::fputs(session.log().c_str(), stderr);
        return state.SkipWithError("the application ended");
    }
    const WholeSession::Takes takes = session.finishTakes();
    std::fprintf(stderr,
                 "\n%d takes of %d scheduled, %d of them at the producer as the simulated card played them and bit for "
                 "bit as in the blackbox%s%s\n",
                 takes.count, session.scheduledTakes(), takes.asPlayed, takes.unlike.empty() ? "" : ": ",
                 takes.unlike.c_str());
    state.counters["takes"] = takes.count;
    state.counters["takes scheduled"] = session.scheduledTakes();
    state.counters["takes more or fewer than scheduled"] = std::abs(takes.count - session.scheduledTakes());
    state.counters["takes more or fewer than scheduled <="] = 0;
    state.counters["takes of no frames"] = takes.withoutFrames;
    state.counters["takes of no frames <="] = 0;
    state.counters["takes not as the card played them"] = takes.count - takes.asPlayed;
    state.counters["takes not as the card played them <="] = 0;
    reportWindows(state, windows);

    const auto fitted = std::span(samples).subspan(static_cast<std::size_t>(std::min(kWarmUpMinutes, minutes / 3)));

    state.counters["MB a minute"] = slope(fitted, [](const Sample& sample) { return sample.ownBesides(); });
    state.counters["MB a minute <="] = kFlatMegabytesPerMinute;
    state.counters["threads a minute"] =
        slope(fitted, [](const Sample& sample) { return static_cast<double>(sample.threads); });
    state.counters["threads a minute <="] = kFlatCountPerMinute;
    state.counters["descriptors a minute"] =
        slope(fitted, [](const Sample& sample) { return static_cast<double>(sample.descriptors); });
    state.counters["descriptors a minute <="] = kFlatCountPerMinute;
    state.counters["relay MB a minute"] =
        slope(fitted, [](const Sample& sample) { return sample.relayAnonymousMegabytes; });
    state.counters["relay MB a minute <="] = kFlatMegabytesPerMinute;

    const auto most = [&](double (*value)(const Sample&)) {
        return std::transform_reduce(
            samples.begin(), samples.end(), 0.0, [](double a, double b) { return std::max(a, b); }, value);
    };
    // For information, as the steady minute's share, which is judged beside a browser's call.
    state.counters["most % of one core in a minute"] =
        most([](const Sample& sample) { return sample.percentOfOneCore; });
    state.counters["most MB besides the backing-track memory"] =
        most([](const Sample& sample) { return sample.besides(); });
    state.counters["most MB besides the backing-track memory <="] = 400;
    state.counters["MB of the backing-track memory at the end"] = samples.back().backingTrackMegabytes;
    reportVideo(state, probeBefore, session.probe(), loadBefore);
    // Whether it passed or not, what it ran on stays beside its table.
    session.keepLogs(logs);
    std::fprintf(stderr, "the logs of the application, its probe and the studio are in %s\n", logs.c_str());
}

/// `--minutes=N` asks for the long session, which bench/run leaves out.
std::optional<int> longSessionMinutes(int& argc, char** argv) {
    constexpr std::string_view kOption = "--minutes=";
    for (int index = 1; index < argc; ++index) {
        const std::string_view word = argv[index];
        if (!word.starts_with(kOption)) continue;
        const int minutes = std::atoi(argv[index] + kOption.size());
        std::copy(argv + index + 1, argv + argc + 1, argv + index);
        --argc;
        if (minutes < 3) throw std::invalid_argument("--minutes takes 3 or more");
        return minutes;
    }
    return std::nullopt;
}

} // namespace
} // namespace zv

int main(int argc, char** argv) try {
    // Its studio talks to the stand-in service over TLS, as the application does.
    zv::keepTlsLibraryUntilExit();
    zv::test::runProgramInOwnNamespaces(argv, zv::standin::Service::hosts());
    const std::optional<int> minutes = zv::longSessionMinutes(argc, argv);
    const QCoreApplication application(argc, argv);
    if (minutes) {
        benchmark::RegisterBenchmark("sessionStaysFlat", zv::sessionStaysFlat, *minutes)
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    } else {
        benchmark::RegisterBenchmark("sessionWith720pBothWays", zv::sessionWith720pBothWays)
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
    return zv::test::runRegisteredBenchmarks(argc, argv);
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench_session: %s\n", error.what());
    return 2;
}
