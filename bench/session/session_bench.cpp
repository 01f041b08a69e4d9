// The real application in a whole session on a real display: 720p video both ways, talk, a backing track and a
// take, with the stand-in studio in a network of its own.
//
//     bench_session                  a steady minute: CPU and memory against their targets
//     bench_session --minutes=30     a long session: memory, threads and descriptors each minute, and their slopes

#include "os/files.h"
#include "os/folders.h"
#include "runtime/json.h"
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

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numeric>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <ctime>

namespace zv {
namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;
constexpr double kSettleSeconds = 5;
constexpr double kMinuteSeconds = 60;
/// What the application may take of one core beside one side of a real browser's call in the same minute.
constexpr double kTimesOneSideOfTheBrowser = 0.8;

/// The slopes below which a long session counts as flat. Memory (its own, less the backing track's) that grew by this
/// much a minute would add 120 MB over an eight-hour day, under a third of the budget; a fit over 25 minutes of the
/// allocator's churn of a few megabytes has an error of about a twentieth of a megabyte a minute. A thread or a
/// descriptor more every twenty minutes is a leak; fewer cannot be told from the coming and going of the video's and
/// the network's own.
constexpr double kFlatMegabytesPerMinute = 0.25;
constexpr double kFlatCountPerMinute = 0.05;
/// Minutes that the fit leaves out, while caches, pools and the codecs' buffers fill.
constexpr int kWarmUpMinutes = 5;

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

/// What the backing-track memory holds, from the engine's last status line; 0 when it is off.
double backingTrackMegabytes() {
    const std::optional<std::filesystem::path> log = engineLog();
    const std::string text = log ? os::readFile(*log).value_or("") : "";
    const std::size_t status = text.rfind("STAT сессия");
    if (status == std::string::npos) return 0;
    const std::string_view kLabel = ", ОЗУ ";
    const std::size_t figure = text.find(kLabel, status);
    if (figure == std::string::npos || figure > text.find('\n', status)) return 0;
    return std::strtod(text.c_str() + figure + kLabel.size(), nullptr);
}

struct Sample {
    double minute = 0;
    double percentOfOneCore = 0;
    double pssMegabytes = 0;
    double anonymousMegabytes = 0;
    double backingTrackMegabytes = 0;
    int threads = 0;
    int descriptors = 0;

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

/// The stand-in studio and the application in one session, on this thread's event loop.
class WholeSession {
public:
    WholeSession() {
        // The studio of the tests shows a small picture; a real one, its camera. On the machine that the
        // application keeps busy, the studio's encoder would trade that picture's size for its frame rate.
        studio_.peer().video.testKeepResolution();
        studio_.peer().showPicture(kWidth, kHeight, kFps);
        const std::filesystem::path program = test::programPath("PerformerApp");
        app_.emplace(test::Command{program, "--sim-card", "--allow-loopback", "--synthetic-camera", "--camera-on",
                                   "--probe-log", probeLog_, studio_.inviteLink().toStdString()},
                     test::EnvironmentChanges{{"ZOLVANE_SERVICE_PROFILE", service_.profileFile().string()},
                                              {"PERFORMER_LANG", "en"},
                                              {"QT_QPA_PLATFORM", std::nullopt}});
    }

    /// Waits until the window is shown and the session carries talk, the take and 720p both ways; then starts
    /// recording. An empty answer when it did, else what is missing.
    std::string begin() {
        if (!test::spinUntil([&] { return display_.findWindow("^ZOLVANE$").has_value(); })) return "no window";
        const auto carries = [](const Json& line) {
            return line.is_object() && line.value("linked", false) && line.value("talk", "") == "good" &&
                   line.value("rvideo", "") == "live" && line.value("v_shown", 0) > 0 &&
                   line.value("v_sw", 0) == kWidth && line.value("v_rw", 0) == kWidth &&
                   line.value("take_frames", 0) > 0;
        };
        if (!waitForProbe(carries)) return "no session with talk, a take and 720p both ways: " + probe().dump();
        studio_.startRecording();
        if (!waitForProbe([](const Json& line) { return line.value("rec", 0) > 0; })) return "no recording";
        test::spinFor(std::chrono::milliseconds(static_cast<int>(kSettleSeconds * 1000)));
        display_.saveScreenshot(test::artifactPath("bench/session.png"));
        return {};
    }

    /// Spins for a minute and says what the application used in it.
    Sample minute(double number) {
        const double before = test::statCpuSecondsOf(pid());
        test::spinFor(std::chrono::milliseconds(static_cast<int>(kMinuteSeconds * 1000)));
        return {.minute = number,
                .percentOfOneCore = 100 * (test::statCpuSecondsOf(pid()) - before) / kMinuteSeconds,
                .pssMegabytes = test::pssMegabytesOf(pid()),
                .anonymousMegabytes = test::anonymousMegabytesOf(pid()),
                .backingTrackMegabytes = backingTrackMegabytes(),
                .threads = test::threadCountOf(pid()),
                .descriptors = test::descriptorCountOf(pid())};
    }

    /// As a producer works: the take is stopped, confirmed, and the next one begins.
    void nextTake() {
        studio_.stopRecording();
        studio_.confirmTake();
        studio_.startRecording();
    }

    [[nodiscard]] pid_t pid() const { return app_->pid(); }
    [[nodiscard]] bool running() const { return app_->running(); }
    [[nodiscard]] Json probe() const { return lastProbeLine(probeLog_); }
    /// The application's, then the studio's.
    [[nodiscard]] std::string log() const {
        return app_->errors() + "The studio's log:\n" + studio_.peer().log.join('\n').toStdString() + '\n';
    }

private:
    bool waitForProbe(const std::function<bool(const Json&)>& test) const {
        return test::spinUntil([&] { return app_->running() && test(probe()); });
    }

    const test::PrivateHome home_;
    const std::filesystem::path probeLog_ = home_.path() / "probe.log";
    standin::StudioService service_;
    const test::PrivateBus bus_;
    const test::PrivateKeyring keyring_{bus_};
    const test::PrivateDisplay display_;
    mutable standin::Studio studio_{service_,
                                    {.way = standin::StudioOptions::Way::hub,
                                     .producer = {.opus = true},
                                     .switches = {.rolling = true, .acknowledges = true}}};
    mutable std::optional<test::ChildProcess> app_;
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

/// A real browser's video call, to judge the session's figure against in the same run: Debian's `chromium`, headless,
/// shows browser_call.html, where one peer connection sends a picture drawn as the synthetic camera draws its own to
/// another in the same page over the loopback, at 1280x720 and 30 frames a second, in H.264, and both pictures are
/// shown. The whole call is both sides of one: it codes and decodes once each way, where the application codes its
/// side's picture and decodes the other's. The browser codes H.264 in software, with OpenH264, as the application
/// does: `--disable-gpu` leaves it no accelerated encoder, and the page's statistics name the encoder that it used.
class BrowserCall {
public:
    BrowserCall()
        : process_({"chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                    "--user-data-dir=" + profile_.path().string(), "--window-size=1280,720",
                    // The camera that the page asks for to be told the encoder's name, and no question about it.
                    "--use-fake-ui-for-media-stream", "--use-fake-device-for-media-stream",
                    // The network namespace has only the loopback, where peer connections look for no candidates.
                    "--allow-loopback-in-peer-connection", "--autoplay-policy=no-user-gesture-required",
                    // The page's console lines, on standard error.
                    "--enable-logging=stderr", "--v=0",
                    "file://" + test::sourcePath("bench/session/browser_call.html").string()}) {}

    /// Waits until the call sends and shows 1280x720 in H.264, and five seconds more; empty when it did, else what
    /// is missing.
    std::string begin() {
        const auto sending = [&] {
            const Json line = this->line();
            return line.is_object() && line.value("codec", "") == "video/H264" && line.value("width", 0) == kWidth &&
                   line.value("width_received", 0) == kWidth && line.value("frames_decoded", 0) > 0;
        };
        if (!test::spinUntil([&] { return process_.running() && sending(); })) {
            const Json last = line();
            return "the browser's call does not send 1280x720 in H.264: " +
                   (last.is_null() ? test::lastLines(process_.errors(), 3) : last.dump());
        }
        test::spinFor(std::chrono::milliseconds(static_cast<int>(kSettleSeconds * 1000)));
        return {};
    }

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
    /// Of a process that may have ended since it was listed.
    static std::optional<double> statCpuSecondsOf(pid_t process) {
        if (!std::filesystem::exists("/proc/" + std::to_string(process) + "/stat")) return std::nullopt;
        try {
            return test::statCpuSecondsOf(process);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    const test::TempFolder profile_;
    mutable test::ChildProcess process_;
};

/// What the browser's call sent and how, as its page's statistics say.
std::string describeBrowserCall(const Json& line) {
    const auto text = [&](const char* key) { return line.value(key, std::string("unknown")); };
    return text("codec") + " (" + text("fmtp") + ") coded by " + text("encoder") +
           (line.value("power_efficient", Json()) == true ? " in hardware" : "") + ", decoded by " + text("decoder") +
           ", limited by " + text("limit");
}

/// The browser's call over the same minute as the application's, and the application's share as times one side's.
void reportBrowser(benchmark::State& state, const std::map<std::string, double>& before,
                   const std::map<std::string, double>& after, const Json& first, const Json& last,
                   double percentOfOneCore) {
    double all = 0;
    for (const auto& [kind, seconds] : after) {
        const auto earlier = before.find(kind);
        const double used = seconds - (earlier == before.end() ? 0 : earlier->second);
        all += used;
        state.counters["% of one core in the browser's " + kind] = 100 * used / kMinuteSeconds;
    }
    const double bothSides = 100 * all / kMinuteSeconds;
    state.counters["% of one core in the browser's call, both sides"] = bothSides;
    if (bothSides > 0) {
        state.counters["times one side of the browser's call"] = percentOfOneCore / (bothSides / 2);
        state.counters["times one side of the browser's call <="] = kTimesOneSideOfTheBrowser;
    }
    state.counters["width the browser sent"] = last.value("width", 0);
    state.counters["width the browser sent >="] = kWidth;
    state.counters["height the browser sent"] = last.value("height", 0);
    const auto perSecond = [&](const char* key) { return countPerSecond(first, last, key); };
    state.counters["frames a second the browser sent"] = perSecond("frames_sent");
    state.counters["frames a second the browser decoded"] = perSecond("frames_decoded");
    state.counters["frames a second the browser showed"] = perSecond("frames_shown");
    state.counters["kbit/s the browser sent"] = perSecond("bytes_sent") * 8 / 1000;
}

/// A steady minute of the session.
void sessionWith720pBothWays(benchmark::State& state) {
    WholeSession session;
    if (const std::string missing = session.begin(); !missing.empty()) {
        std::fputs(session.log().c_str(), stderr);
        return state.SkipWithError(missing.c_str());
    }
    BrowserCall browser;
    if (const std::string missing = browser.begin(); !missing.empty()) return state.SkipWithError(missing.c_str());
    const double loadBefore = test::loadAverage();
    Json probeBefore;
    Json probeAfter;
    Json browserBefore;
    Json browserAfter;
    for (auto _ : state) {
        probeBefore = session.probe();
        browserBefore = browser.line();
        const auto browserUsedBefore = browser.cpuSeconds();
        const auto threadsBefore = test::threadUseOf(session.pid());
        const test::MachineTime machineBefore = test::machineTime();
        const Sample sample = session.minute(1);
        const auto browserUsedAfter = browser.cpuSeconds();
        const test::MachineTime machineAfter = test::machineTime();
        const auto threadsAfter = test::threadUseOf(session.pid());
        // The frames of this minute, not of the anchor's seconds after it.
        probeAfter = session.probe();
        browserAfter = browser.line();
        reportBrowser(state, browserUsedBefore, browserUsedAfter, browserBefore, browserAfter, sample.percentOfOneCore);
        reportMachine(state, machineBefore, machineAfter, sample.percentOfOneCore);
        reportFigures(state, sample);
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
    state.counters["peak MB"] = test::peakMegabytesOf(session.pid());
    reportVideo(state, probeBefore, probeAfter, loadBefore,
                "; the browser's call " + describeBrowserCall(browserAfter));
}

/// A long session, one take a minute, with its figures each minute.
void sessionStaysFlat(benchmark::State& state, int minutes) {
    WholeSession session;
    if (const std::string missing = session.begin(); !missing.empty()) {
        std::fputs(session.log().c_str(), stderr);
        return state.SkipWithError(missing.c_str());
    }
    const Json probeBefore = session.probe();
    const double loadBefore = test::loadAverage();
    std::vector<Sample> samples;
    std::fprintf(stderr, "minute  %% of one core  PSS MB  anonymous MB  backing-track MB  besides MB  own besides MB"
                         "  threads  descriptors\n");
    for (auto _ : state) {
        for (int minute = 1; minute <= minutes && session.running(); ++minute) {
            const Sample& sample = samples.emplace_back(session.minute(minute));
            std::fprintf(stderr, "%6d  %13.1f  %6.1f  %12.1f  %16.1f  %10.1f  %14.1f  %7d  %11d\n", minute,
                         sample.percentOfOneCore, sample.pssMegabytes, sample.anonymousMegabytes,
                         sample.backingTrackMegabytes, sample.besides(), sample.ownBesides(), sample.threads,
                         sample.descriptors);
            session.nextTake();
        }
    }
    if (static_cast<int>(samples.size()) < minutes) return state.SkipWithError("the application ended");
    const auto fitted = std::span(samples).subspan(static_cast<std::size_t>(std::min(kWarmUpMinutes, minutes / 3)));

    state.counters["MB a minute"] = slope(fitted, [](const Sample& sample) { return sample.ownBesides(); });
    state.counters["MB a minute <="] = kFlatMegabytesPerMinute;
    state.counters["threads a minute"] =
        slope(fitted, [](const Sample& sample) { return static_cast<double>(sample.threads); });
    state.counters["threads a minute <="] = kFlatCountPerMinute;
    state.counters["descriptors a minute"] =
        slope(fitted, [](const Sample& sample) { return static_cast<double>(sample.descriptors); });
    state.counters["descriptors a minute <="] = kFlatCountPerMinute;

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
