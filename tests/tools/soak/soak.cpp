#include "tools/soak/soak.h"

#include "engine/link/connect.h"
#include "engine/link/target.h"
#include "engine/session/core/performer_status.h"
#include "os/file_descriptor.h"
#include "os/files.h"
#include "standins/impairer/impairer.h"
#include "standins/producer/producer.h"
#include "standins/relay/relay.h"
#include "support/basics/build_paths.h"
#include "support/basics/temp_folder.h"
#include "support/basics/wait.h"
#include "support/link/relayed_pair.h"
#include "support/system/child_process.h"
#include "support/system/namespaces.h"
#include "support/system/private_pipewire.h"
#include "support/tls/test_ca.h"
#include "tools/soak/card_place.h"
#include "tools/soak/held_pieces.h"
#include "tools/soak/kill_label.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <random>
#include <set>
#include <thread>

namespace zv::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kRelayHost = "relay.zolvane.test";
constexpr const char* kRelayAddress = "relay.zolvane.test:443";
constexpr const char* kRelayIp = "10.8.0.1";
constexpr const char* kPerformerIp = "10.8.0.2";

/// A take of the simulated card: 48 kHz, two channels of 32-bit float.
constexpr double kBytesPerSecond = 48000.0 * 8;

enum class Fault { loss, delay, blackout, relayRestart, engineKill, producerKill, fullDisk, deviceRemoval };

const char* nameOf(Fault fault) {
    switch (fault) {
    case Fault::loss: return "loss";
    case Fault::delay: return "delay";
    case Fault::blackout: return "blackout";
    case Fault::relayRestart: return "relay restart";
    case Fault::engineKill: return "SIGKILL of the engine";
    case Fault::producerKill: return "kill of the producer";
    case Fault::fullDisk: return "full disk";
    case Fault::deviceRemoval: return "device removal";
    }
    return "?";
}

/// As `--kinds` names them.
const char* shortNameOf(Fault fault) {
    switch (fault) {
    case Fault::loss: return "loss";
    case Fault::delay: return "delay";
    case Fault::blackout: return "blackout";
    case Fault::relayRestart: return "relay";
    case Fault::engineKill: return "kill";
    case Fault::producerKill: return "producer";
    case Fault::fullDisk: return "disk";
    case Fault::deviceRemoval: return "device";
    }
    return "?";
}

constexpr std::array kAllFaults = {Fault::loss,       Fault::delay,        Fault::blackout, Fault::relayRestart,
                                   Fault::engineKill, Fault::producerKill, Fault::fullDisk, Fault::deviceRemoval};

void sleepFor(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, seconds)));
}

void check(bool succeeded, const std::string& what) {
    if (!succeeded) throw std::system_error(errno, std::generic_category(), what);
}

std::string hexOf(const os::Key& key) {
    std::string text;
    for (const std::uint8_t byte : key) {
        constexpr const char* kDigits = "0123456789abcdef";
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

/// Tags, kept as disjoint ranges.
class TagSet {
public:
    void add(zv_range range) {
        if (range.empty()) return;
        auto next = ranges_.upper_bound(range.from);
        if (next != ranges_.begin() && std::prev(next)->second >= range.from) --next;
        while (next != ranges_.end() && next->first <= range.to) {
            range = {std::min(range.from, next->first), std::max(range.to, next->second)};
            next = ranges_.erase(next);
        }
        ranges_.emplace(range.from, range.to);
    }

    /// The parts of `range` that the set lacks.
    [[nodiscard]] std::vector<zv_range> lacking(zv_range range) const {
        std::vector<zv_range> parts;
        auto next = ranges_.upper_bound(range.from);
        if (next != ranges_.begin()) --next;
        for (; next != ranges_.end() && next->first < range.to; ++next) {
            if (next->second <= range.from) continue;
            if (next->first > range.from) parts.push_back({range.from, next->first});
            range.from = std::max(range.from, next->second);
        }
        if (!range.empty()) parts.push_back(range);
        return parts;
    }

    [[nodiscard]] std::vector<zv_range> ranges() const {
        std::vector<zv_range> all;
        all.reserve(ranges_.size());
        for (const auto& [from, to] : ranges_) all.push_back({from, to});
        return all;
    }

private:
    std::map<std::uint64_t, std::uint64_t> ranges_;
};

/// What the producer had of a session when the engine died, and how far the card had come by its last report.
struct Kill {
    std::uint64_t session = 0;
    std::uint64_t t0 = 0;
    std::uint64_t capturedEnd = 0;
    std::vector<zv_range> received; ///< By the producer then, which may be killed later.
    std::string when;               ///< What else was wrong at the time.
    std::string placed;             ///< How the card's place was found, where the look at the live take did not do.
};

class Soak {
public:
    explicit Soak(const SoakOptions& options)
        : options_(options), chances_(options.seed), path_(kRelayIp, performersMachine_, kPerformerIp, options.seed) {
        setUpMachine();
        path_.set(clean_);
        startRelay();
        startProducer();
        startEngine();
    }

    ~Soak() {
        engine_.reset();
        releaseDisk();
        if (!disk_.empty()) ::umount2(disk_.c_str(), MNT_DETACH);
    }

    SoakVerdict run() {
        std::printf("soak: seed %u, %d faults over %.0f s, transport %s, %s, backing track %s, blackbox on a tmpfs of "
                    "%llu MB\n",
                    options_.seed, options_.faults, options_.seconds, zv_xt_name(options_.transport),
                    pipeWire_ ? "a PipeWire device" : "the simulated card", options_.opus ? "in Opus" : "plain",
                    static_cast<unsigned long long>(diskBytes_ >> 20));
        if (!waitUntil([&] { return producer_->take().frames() > 0; })) throw std::runtime_error("no take arrived");

        const double slot = options_.seconds / std::max(options_.faults, 1);
        started_ = Clock::now();
        for (int number = 1; number <= options_.faults; ++number) {
            const Fault fault = nextFault();
            const double length = std::uniform_real_distribution(0.3, 0.7)(chances_) * slot;
            const Clock::time_point slotEnd =
                Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(slot));
            std::printf("fault %3d at %6.1f s: %s", number, elapsed(), nameOf(fault));
            inject(fault, length);
            ++verdict_.faults[nameOf(fault)];
            noteBlackbox();
            confirmWhatMatches();
            std::this_thread::sleep_until(slotEnd);
            reviveEngine();
        }
        finish();
        return judge();
    }

private:
    void setUpMachine() {
        mustRun({"ip", "link", "set", "lo", "up"});
        const std::filesystem::path hosts = folder_ / "hosts";
        check(!os::writeFileAtomically(hosts, "127.0.0.1 localhost\n" + std::string(kRelayIp) + " " + kRelayHost + "\n",
                                       os::kPublicFileMode),
              "write hosts");
        check(::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0, "mount /etc/hosts");
        // This also hides the sockets through which the machine's own resolver would be asked.
        check(::mount("tmpfs", "/run", "tmpfs", 0, nullptr) == 0, "mount /run");

        // A disk of its own, so that filling it up is real and harms nobody else.
        disk_ = folder_ / "disk";
        std::filesystem::create_directories(disk_);
        diskBytes_ = static_cast<std::uint64_t>(64e6 + 1.5 * kBytesPerSecond * (options_.seconds + 120));
        const std::string size = "size=" + std::to_string(diskBytes_);
        check(::mount("tmpfs", disk_.c_str(), "tmpfs", 0, size.c_str()) == 0, "mount the blackbox's disk");
        blackbox_ = disk_ / "blackbox";
        std::filesystem::create_directories(blackbox_);
        if (options_.pipeWireCard) pipeWire_.emplace(std::vector{kCard});
    }

    Fault nextFault() {
        // In rounds that hold each kind once, so that even a short run meets all of them.
        if (round_.empty()) {
            for (const Fault fault : kAllFaults) {
                if (fault == Fault::deviceRemoval && !pipeWire_) continue;
                if (!options_.kinds.empty() &&
                    std::ranges::find(options_.kinds, shortNameOf(fault)) == options_.kinds.end())
                    continue;
                round_.push_back(fault);
            }
            std::ranges::shuffle(round_, chances_);
        }
        const Fault fault = round_.back();
        round_.pop_back();
        return fault;
    }

    void inject(Fault fault, double length) {
        std::uniform_real_distribution<double> uniform(0, 1);
        switch (fault) {
        case Fault::loss: {
            const double loss = 0.02 + 0.2 * uniform(chances_);
            std::printf(" of %.0f %% for %.1f s\n", 100 * loss, length);
            hold({.loss = loss, .delayMs = 20, .reorder = 0.01}, length);
            break;
        }
        case Fault::delay: {
            const double delayMs = 100 + 900 * uniform(chances_);
            std::printf(" of %.0f ms for %.1f s\n", delayMs, length);
            hold({.delayMs = delayMs}, length);
            break;
        }
        case Fault::blackout:
            std::printf(" for %.1f s\n", length);
            hold({.blackout = true}, length);
            break;
        case Fault::relayRestart: {
            const double down = length * uniform(chances_);
            std::printf(", down for %.1f s\n", down);
            relay_.reset();
            sleepFor(down);
            startRelay();
            break;
        }
        case Fault::engineKill: {
            // Half of the kills come while the network is dark, half while the disk is full, so that some of
            // the last audio reaches neither the producer nor the disk before the engine dies.
            const bool dark = uniform(chances_) < 0.5;
            const bool full = uniform(chances_) < 0.5;
            const double down = length * uniform(chances_);
            const Snapshot before = liveSnapshot();
            if (full) fillDisk();
            if (dark) path_.set({.blackout = true});
            if (dark || full) sleepFor(length);
            killEngine(before, describeKill({.dark = dark, .diskFilled = full, .blackboxErrno = blackboxErrno()}));
            path_.set(clean_);
            releaseDisk();
            std::printf(" %s in session %016llx%s, restarted after %.1f s\n", kills_.back().when.c_str(),
                        static_cast<unsigned long long>(kills_.back().session), kills_.back().placed.c_str(), down);
            sleepFor(down);
            startEngine();
            break;
        }
        case Fault::producerKill: {
            const double down = length * uniform(chances_);
            std::printf(", which forgets every take; back after %.1f s\n", down);
            producer_.reset();
            sleepFor(down);
            startProducer();
            break;
        }
        case Fault::deviceRemoval:
            std::printf(" for %.1f s\n", length);
            pipeWire_->unplug(kCard.uid);
            sleepFor(length);
            pipeWire_->plug(kCard);
            break;
        case Fault::fullDisk:
            std::printf(" for %.1f s", length);
            fillDisk();
            std::printf(" (%llu MB of filler)\n", static_cast<unsigned long long>(fillerBytes_ >> 20));
            sleepFor(length);
            releaseDisk();
            break;
        }
        std::fflush(stdout);
    }

    void hold(const standin::Impairer::Conditions& conditions, double seconds) {
        path_.set(conditions);
        sleepFor(seconds);
        path_.set(clean_);
    }

    void startRelay() {
        standin::Relay::Options options = relayOptions({kRelayHost});
        options.address = kRelayIp;
        options.port = 443;
        // The old node's port may take a moment to come free.
        for (int attempt = 0;; ++attempt) {
            try {
                relay_.emplace(options);
                return;
            } catch (const std::exception&) {
                if (attempt == 50) throw;
                sleepFor(0.1);
            }
        }
    }

    void startProducer() {
        standin::ProducerOptions options{.jitterSeconds = 0.5, .delaySeconds = 1.5, .opus = options_.opus};
        options.link = relayedEnd(kRelayAddress, options_.transport);
        producer_.emplace(options);
    }

    void startEngine() {
        const std::filesystem::path log = folder_ / ("engine-" + std::to_string(++engineRuns_) + ".log");
        Command command{programPath("zv-engine")};
        if (pipeWire_) {
            command.insert(command.end(), {"--device", kCard.uid, "--allow-silent-input"});
        } else {
            // Its input is what it plays, and a voice that goes on while the backing track is out.
            command.insert(command.end(), {"--sim-card", "--sim-voice", "0.25"});
        }
        command.insert(command.end(), {"--mem", "off", "--connect", kRelayAddress, "--relay-ca",
                                       TestCa::shared().file(), "--transport", zv_xt_name(options_.transport),
                                       "--bb-dir", blackbox_, "--bb-low-disk-ok", "--log", log});
        performersMachine_.run([&] {
            engine_.emplace(command, EnvironmentChanges{{"ZOLVANE_RELAY_TOKEN", kRelayToken},
                                                        {"ZOLVANE_ROOM_KEY", hexOf(kRoomKey)}});
        });
    }

    /// An engine must never end by itself; when it did, it is started again so that the faults still meet one.
    void reviveEngine() {
        if (!engine_) return;
        const std::optional<int> status = engine_->status();
        if (!status) return;
        ++verdict_.selfEnded;
        std::printf("the engine ended by itself with status %d after %.1f s; starting it again\n", *status, elapsed());
        std::fflush(stdout);
        engine_.reset();
        startEngine();
    }

    /// The live take's end at a moment when it is moving, so that the card's place can be reckoned from it.
    struct Snapshot {
        std::uint64_t session = 0;
        std::uint64_t t0 = 0;
        std::uint64_t end = 0;
        std::vector<zv_range> received;
        Clock::time_point at;
        bool arriving = false; ///< Audio of the take was seen arriving, so that its end places the card.
    };

    Snapshot liveSnapshot() const {
        Snapshot snapshot;
        if (!producer_) return snapshot;
        const auto take = [&] {
            const standin::TakeAssembly latest = producer_->take();
            snapshot = {latest.session, latest.t0, latest.end(), latest.received.ranges, Clock::now()};
        };
        take();
        TakeReading first{snapshot.session, snapshot.t0, snapshot.end};
        snapshot.arriving = waitUntil(
            [&] {
                take();
                return showsArrivingAudio(first, {snapshot.session, snapshot.t0, snapshot.end});
            },
            5s);
        return snapshot;
    }

    /// The write error that the engine last reported; 0 while its blackbox writes, or when no producer has heard.
    std::uint64_t blackboxErrno() const {
        if (!producer_) return 0;
        const std::vector<std::uint64_t> extras = producer_->performer().statExtras;
        return extras.size() > performer_stat::blackboxErrno ? extras[performer_stat::blackboxErrno] : 0;
    }

    /// The card runs on its own clock whatever the link does: where it stands now follows from the snapshot, unless
    /// the producer has welcomed another session since (`card_place.h`).
    /// (The engine's own count of take frames would not do: it runs from the card's start, not the session's.)
    void killEngine(const Snapshot& before, std::string when) {
        const double since = std::chrono::duration<double>(Clock::now() - before.at).count();
        const TakeReading look{before.session, before.t0, before.end};
        TakeReading atKill = look;
        if (producer_) {
            const standin::Producer::TakeProgress latest = producer_->takeProgress();
            atKill = {latest.session, latest.t0, latest.t0 + latest.frames};
        }
        std::set<std::uint64_t> killed;
        for (const Kill& earlier : kills_) {
            if (earlier.session != 0) killed.insert(earlier.session);
        }
        const CardPlace place =
            placeAtKill(look, before.arriving, static_cast<std::uint64_t>(since * verdict_.rate), atKill, killed);
        Kill kill{place.session, place.t0, place.end, before.received, std::move(when), {}};
        if (producer_) kill.received = producer_->take(kill.session).received.ranges;
        char placed[200] = "";
        if (place.session != before.session) {
            std::snprintf(placed, sizeof placed,
                          " (welcomed after the look %.2f s before, which was of session %016llx at t0%+lld; %llu "
                          "frames of it had arrived)",
                          since, static_cast<unsigned long long>(before.session),
                          static_cast<long long>(before.end - before.t0),
                          static_cast<unsigned long long>(place.end - place.t0));
        } else if (killed.contains(place.session)) {
            std::snprintf(placed, sizeof placed, " (an engine was killed in it before; the next one had none yet)");
        } else if (!before.arriving) {
            std::snprintf(placed, sizeof placed, " (no audio of it arrived while the soak looked)");
        }
        kill.placed = placed;
        engine_->kill();
        engine_.reset();
        kills_.push_back(kill);
    }

    void fillDisk() {
        const std::filesystem::path filler = disk_ / "filler";
        os::FileDescriptor file(::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        check(file.valid(), "open the filler");
        const std::vector<char> chunk(1 << 20, 1);
        fillerBytes_ = 0;
        while (true) {
            const ssize_t written = ::write(file.get(), chunk.data(), chunk.size());
            if (written <= 0) break;
            fillerBytes_ += static_cast<std::uint64_t>(written);
        }
        check(errno == ENOSPC, "fill the disk");
    }

    void releaseDisk() {
        std::error_code ignored;
        std::filesystem::remove(disk_ / "filler", ignored);
    }

    /// Remembers what the blackbox holds now; none of it is ever confirmed, so all of it must stay.
    void noteBlackbox() {
        for (HeldPiece& piece : heldPieces(blackbox_)) {
            seen_[{piece.path, piece.session, piece.fileFrame}] = piece.tags;
            sessions_.insert(piece.session);
        }
        if (producer_) sessions_.insert(producer_->performer().session);
    }

    /// Compares what the producer has with what the blackbox holds, and confirms the frames that match bit for bit,
    /// which lets the blackbox delete them. Frames that differ are counted, and never confirmed.
    void confirmWhatMatches() {
        if (!producer_) return;
        std::map<std::uint64_t, std::vector<HeldPiece>> held;
        for (HeldPiece& piece : heldPieces(blackbox_)) held[piece.session].push_back(std::move(piece));
        for (const auto& [session, pieces] : held) {
            const standin::TakeAssembly take = producer_->take(session);
            if (take.session != session) continue;
            TagSet notHere; // Held but not at the producer yet, or judged already.
            for (const zv_range& range : verified_[session].ranges()) notHere.add(range);
            for (const zv_range& range : corrupt_[session].ranges()) notHere.add(range);
            TagSet received;
            for (const zv_range& range : take.received.ranges) received.add(range);
            for (const HeldPiece& piece : pieces) {
                for (const zv_range& missing : received.lacking(piece.tags)) notHere.add(missing);
                for (const zv_range& here : notHere.lacking(piece.tags)) {
                    HeldPiece part = piece;
                    part.tags = here;
                    part.fileFrame = piece.fileFrame + (here.from - piece.tags.from);
                    TagSet bad;
                    std::uint64_t differing = 0;
                    const bool judged = compareWithTake(part, take, [&](std::uint64_t tag) {
                        bad.add({tag, tag + 1});
                        ++differing;
                    });
                    // The file went since it was listed; the remnants that replaced it are judged at the next look.
                    if (!judged) continue;
                    if (differing > 0) {
                        std::printf("session %016llx: %llu frames differ from the blackbox\n",
                                    static_cast<unsigned long long>(session),
                                    static_cast<unsigned long long>(differing));
                        verdict_.corrupted += differing;
                    }
                    for (const zv_range& wrong : bad.ranges()) corrupt_[session].add(wrong);
                    for (const zv_range& good : bad.lacking(here)) {
                        verified_[session].add(good);
                        producer_->acknowledge(session, good);
                    }
                }
            }
        }
    }

    /// The frames that the blackbox holds unconfirmed and the producer still lacks, with what the live take misses.
    /// Of the session still running, only what the producer has asked for counts.
    std::uint64_t outstanding() {
        const std::uint64_t live = producer_->performer().session;
        std::uint64_t frames = 0;
        // A take is copied with all its samples, under the producer's lock: once a session is enough.
        std::map<std::uint64_t, std::pair<zv_range, TagSet>> received;
        for (const HeldPiece& piece : heldPieces(blackbox_)) {
            auto known = received.find(piece.session);
            if (known == received.end()) {
                const standin::TakeAssembly take = producer_->take(piece.session);
                known = received.try_emplace(piece.session, zv_range{take.t0, take.end()}, TagSet()).first;
                for (const zv_range& range : take.received.ranges) known->second.second.add(range);
            }
            const zv_range span = known->second.first;
            if (piece.session == live && piece.tags.from >= span.to) continue;
            const zv_range wanted = piece.session == live ? piece.tags.clippedTo(span) : piece.tags;
            // What was confirmed the producer need not fetch again.
            for (const zv_range& unconfirmed : verified_[piece.session].lacking(wanted)) {
                for (const zv_range& lacking : known->second.second.lacking(unconfirmed)) frames += lacking.length();
            }
        }
        for (const zv_range& range : producer_->take().missing()) frames += range.length();
        return frames;
    }

    /// All that the producer has been resent, in the sessions known to the soak.
    std::uint64_t resentSoFar() const {
        std::uint64_t frames = 0;
        for (const std::uint64_t session : sessions_) {
            const standin::TakeAssembly take = producer_->take(session);
            if (take.session == session) frames += take.resentFrames;
        }
        return frames;
    }

    /// With the network clean and everything running, until the producer has all that the blackbox holds. Resending
    /// runs at most at the live rate, so a backlog of N seconds takes at least N seconds. A producer that forgot its
    /// takes also fetches again what was confirmed and is still on disk, which does not shrink the backlog: the wait
    /// goes on as long as the backlog shrinks or resent audio arrives, and ends when neither happened for `kStall`,
    /// or at a bound well past what all the audio on disk needs at the live rate.
    void finish() {
        constexpr auto kStall = 30s;
        constexpr auto kLook = 10s; // Between confirmations, as a studio's producer makes them.
        std::printf("all %d faults injected after %.1f s; letting the producer catch up\n", options_.faults, elapsed());
        std::fflush(stdout);
        noteBlackbox();
        const Clock::time_point start = Clock::now();
        std::uint64_t least = outstanding();
        std::uint64_t resent = resentSoFar();
        verdict_.backlog = least;
        std::uint64_t onDisk = 0;
        for (const HeldPiece& piece : heldPieces(blackbox_)) onDisk += piece.tags.length();
        const auto bound = std::chrono::duration_cast<Clock::duration>(
            120s + 2 * std::chrono::duration<double>(static_cast<double>(onDisk) / verdict_.rate));
        std::printf("%.1f s of audio to fetch, %.1f s on disk; waiting while it arrives, for at most %.0f s\n",
                    static_cast<double>(least) / verdict_.rate, static_cast<double>(onDisk) / verdict_.rate,
                    std::chrono::duration<double>(bound).count());
        std::fflush(stdout);
        Clock::time_point progressed = start;
        Clock::time_point looked = start;
        while (least > 0) {
            const Clock::time_point now = Clock::now();
            if (now - progressed > kStall || now - start > bound) break;
            if (now - looked > kLook) {
                noteBlackbox();
                confirmWhatMatches();
                looked = now;
            }
            std::this_thread::sleep_for(1s);
            reviveEngine();
            const std::uint64_t left = outstanding();
            const std::uint64_t arrived = resentSoFar();
            if (left < least || arrived > resent) progressed = Clock::now();
            least = std::min(least, left);
            resent = std::max(resent, arrived);
        }
        verdict_.caughtUp = least == 0;
        verdict_.outstanding = least;
        verdict_.catchUpSeconds =
            std::chrono::duration<double>((least == 0 ? Clock::now() : progressed) - start).count();
        std::printf("the producer %s after %.1f s of catching up (%.1f s after the start)\n",
                    verdict_.caughtUp ? "caught up" : "stopped catching up", verdict_.catchUpSeconds, elapsed());
        noteBlackbox();
        live_ = producer_->performer().session;
        engine_->terminate();
        engine_.reset();
    }

    SoakVerdict judge() {
        confirmWhatMatches();
        constexpr std::uint8_t kHeld = 1, kReceived = 2, kNotHeld = 4, kVerified = 8, kSeen = 16, kCorrupt = 32;
        std::map<std::uint64_t, std::vector<HeldPiece>> held;
        for (HeldPiece& piece : heldPieces(blackbox_)) {
            sessions_.insert(piece.session);
            held[piece.session].push_back(std::move(piece));
        }
        std::set<std::uint64_t> judged;
        for (const std::uint64_t session : sessions_) {
            if (session == 0) continue;
            const standin::TakeAssembly take = producer_->take(session);
            const bool known = take.session == session;
            verdict_.conflicts += take.conflictingSamples;

            // The tags about which anybody knows anything.
            std::uint64_t from = known ? take.t0 : kNoUpperBound;
            std::uint64_t to = known ? take.end() : 0;
            const auto widen = [&](zv_range tags) {
                from = std::min(from, tags.from);
                to = std::max(to, tags.to);
            };
            for (const HeldPiece& piece : held[session]) widen(piece.tags);
            for (const zv_range& tags : verified_[session].ranges()) widen(tags);
            for (const Kill& kill : kills_) {
                if (kill.session == session) widen({kill.t0, kill.capturedEnd});
            }
            for (const auto& [key, tags] : seen_) {
                if (std::get<1>(key) == session) widen(tags);
            }
            if (from >= to) continue;
            judged.insert(session);
            ++verdict_.sessions;
            std::vector<std::uint8_t> flags(to - from, 0);
            const auto mark = [&](zv_range tags, std::uint8_t flag) {
                const zv_range inside = tags.clippedTo({from, to});
                for (std::uint64_t tag = inside.from; tag < inside.to; ++tag) flags[tag - from] |= flag;
            };
            if (known) {
                for (const zv_range& range : take.received.ranges) mark(range, kReceived);
                for (const zv_range& range : take.notHeld) mark(range, kNotHeld);
            }
            for (const auto& [key, tags] : seen_) {
                if (std::get<1>(key) == session) mark(tags, kSeen);
            }
            for (const HeldPiece& piece : held[session]) mark(piece.tags, kHeld);
            for (const zv_range& tags : verified_[session].ranges()) mark(tags, kVerified);
            for (const zv_range& tags : corrupt_[session].ranges()) mark(tags, kCorrupt);
            // What a producer had when the engine died counts as arrived, even if that producer died later.
            for (const Kill& kill : kills_) {
                if (kill.session != session) continue;
                for (const zv_range& range : kill.received) mark(range, kReceived);
            }

            std::uint64_t lost = 0;
            std::uint64_t unmarked = 0;
            TagSet deleted; // Said of a session, so that its sidecars and the engine's log can be read for it.
            std::uint64_t deletedGaps = 0;
            std::uint64_t deletedReceived = 0;
            TagSet gaps;
            for (std::uint64_t at = 0; at < flags.size(); ++at) {
                const std::uint8_t flag = flags[at];
                const std::uint64_t tag = from + at;
                if (flag & kCorrupt) continue; // Counted when found.
                if (flag & kVerified) {
                    ++verdict_.delivered;
                } else if (flag & kSeen && !(flag & kHeld)) {
                    ++verdict_.deleted;
                    deleted.add({tag, tag + 1});
                    if (flag & kNotHeld) ++deletedGaps;
                    if (flag & kReceived) ++deletedReceived;
                } else if (flag & kHeld) {
                    if (session == live_ && tag >= take.end()) {
                        ++verdict_.pending;
                    } else {
                        ++lost;
                    }
                } else if (flag & kReceived) {
                    ++verdict_.liveOnly;
                } else if (flag & kNotHeld) {
                    ++verdict_.gaps;
                    gaps.add({tag, tag + 1});
                } else if (known && tag >= take.t0 && tag < take.end()) {
                    ++unmarked;
                }
            }
            verdict_.lost += lost;
            verdict_.unmarked += unmarked;
            for (const zv_range& range : deleted.ranges()) {
                std::printf(
                    "session %016llx: %llu frames at t0%+lld, listed once and unconfirmed, are no longer held\n",
                    static_cast<unsigned long long>(session), static_cast<unsigned long long>(range.length()),
                    static_cast<long long>(range.from) - static_cast<long long>(known ? take.t0 : from));
            }
            if (!deleted.ranges().empty()) {
                std::printf("session %016llx: of them the producer has %llu, and the engine said of %llu that it does "
                            "not hold them\n",
                            static_cast<unsigned long long>(session), static_cast<unsigned long long>(deletedReceived),
                            static_cast<unsigned long long>(deletedGaps));
            }
            for (const zv_range& range : gaps.ranges()) {
                std::printf("session %016llx: %llu frames at tag %llu (t0%+lld) are marked as gaps\n",
                            static_cast<unsigned long long>(session), static_cast<unsigned long long>(range.length()),
                            static_cast<unsigned long long>(range.from),
                            static_cast<long long>(range.from) - static_cast<long long>(known ? take.t0 : from));
            }
            if (lost + unmarked > 0) {
                std::printf("session %016llx: %llu frames lost, %llu unmarked\n",
                            static_cast<unsigned long long>(session), static_cast<unsigned long long>(lost),
                            static_cast<unsigned long long>(unmarked));
            }

            for (const Kill& kill : kills_) {
                if (kill.session != session) continue;
                // What neither the disk nor any producer ever held.
                std::uint64_t cost = 0;
                for (std::uint64_t tag = std::max(kill.t0, from); tag < std::min(kill.capturedEnd, to); ++tag) {
                    if (!(flags[tag - from] & (kReceived | kHeld | kVerified))) ++cost;
                }
                std::printf("the SIGKILL %s in session %016llx cost %llu frames\n", kill.when.c_str(),
                            static_cast<unsigned long long>(session), static_cast<unsigned long long>(cost));
                verdict_.worstKillFrames = std::max(verdict_.worstKillFrames, cost);
                verdict_.worstKillFramesWhen[kill.when] = std::max(verdict_.worstKillFramesWhen[kill.when], cost);
            }
        }
        // A kill before the first frame of its session's take was captured cost that session nothing.
        for (const Kill& kill : kills_) {
            if (judged.contains(kill.session)) continue;
            std::printf("the SIGKILL %s in session %016llx cost 0 frames: no frame of it was held or had arrived\n",
                        kill.when.c_str(), static_cast<unsigned long long>(kill.session));
            verdict_.worstKillFramesWhen.try_emplace(kill.when, 0);
        }
        return verdict_;
    }

    double elapsed() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }

    const SoakOptions options_;
    std::mt19937 chances_;
    std::vector<Fault> round_;
    SoakVerdict verdict_;
    Clock::time_point started_ = Clock::now();

    TempFolder folder_;
    std::filesystem::path disk_;
    std::filesystem::path blackbox_;
    std::uint64_t diskBytes_ = 0;
    std::uint64_t fillerBytes_ = 0;

    /// A sound device that can be unplugged: what it plays comes back on its inputs.
    const NullDevice kCard{.uid = "soak-card"};
    std::optional<PrivatePipeWire> pipeWire_;
    NetworkNamespace performersMachine_;
    const standin::Impairer::Conditions clean_{.delayMs = 20};
    standin::Impairer path_;
    std::optional<standin::Relay> relay_;
    std::optional<standin::Producer> producer_;
    std::optional<ChildProcess> engine_;
    int engineRuns_ = 0;

    std::map<std::tuple<std::string, std::uint64_t, std::uint64_t>, zv_range> seen_;
    std::map<std::uint64_t, TagSet> verified_; ///< Found bit for bit at the producer, and confirmed.
    std::map<std::uint64_t, TagSet> corrupt_;
    std::set<std::uint64_t> sessions_;
    std::vector<Kill> kills_;
    std::uint64_t live_ = 0;
};

} // namespace

const std::vector<std::string>& faultKinds() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        all.reserve(kAllFaults.size());
        for (const Fault fault : kAllFaults) all.emplace_back(shortNameOf(fault));
        return all;
    }();
    return names;
}

SoakVerdict runSoak(const SoakOptions& options) {
    Soak soak(options);
    return soak.run();
}

} // namespace zv::test
