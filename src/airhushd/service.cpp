#include "airhushd/service.h"

#include "airhushd/protocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

namespace zv {
namespace {

using SteadyClock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr std::chrono::seconds kRefusalLineEvery{1};
/// Connections taken from the queue before the others get their turn; those closed unheard for their user's pace
/// cost far less, and so many more of them may go in one turn.
constexpr int kAcceptsPerWake = 32;
constexpr int kPacedRefusalsPerWake = 256;

void log(const airhushd_service& service, const std::string& line) {
    if (service.cfg.ops.log) service.cfg.ops.log(line);
}

/// Anyone who may connect can make refusals as fast as they like: a line a second of them reaches the log.
void logRefusal(airhushd_service& service, std::string line) {
    airhushd_refusals& refusals = service.refusals;
    const auto now = SteadyClock::now();
    if (now < refusals.next_line) {
        ++refusals.held_back;
        return;
    }
    if (refusals.held_back > 0) line += " (и ещё отказов до него: " + std::to_string(refusals.held_back) + ")";
    refusals = {now + kRefusalLineEvery, 0};
    log(service, line);
}

/// Refusals held back and followed by none: their count reaches the log once their second is over.
void logHeldBackRefusals(airhushd_service& service) {
    airhushd_refusals& refusals = service.refusals;
    const auto now = SteadyClock::now();
    if (refusals.held_back == 0 || now < refusals.next_line) return;
    log(service, "отказов без отдельной строки: " + std::to_string(refusals.held_back));
    refusals = {now + kRefusalLineEvery, 0};
}

SteadyClock::duration seconds(double count) {
    return duration_cast<SteadyClock::duration>(Seconds(count));
}

void applyTimerRule(airhushd_service& service, const zv_awh_res& result) {
    // Without the lock we have not seen the table, and it may hold a dead holder: look again.
    const bool wanted = !result.locked || result.holders > 0 || result.snap != kAwhUnknown;
    if (!wanted) {
        service.next_tick.reset();
    } else if (!service.next_tick) {
        service.next_tick = SteadyClock::now() + seconds(service.cfg.period);
    }
}

void tick(airhushd_service& service) {
    const zv_awh_cfg& cfg = service.cfg;
    service.next_tick.reset();
    applyTimerRule(service, zv_awh_tick(cfg.state_path, cfg.ops, airhushd_now(), cfg.timeout));
}

/// Whether the user has as many holders as it may, other than this peer's process.
bool userHoldsEnough(const airhushd_service& service, const peer_ctx& peer) {
    std::vector<int> processes;
    for (const peer_ctx& other : service.peers) {
        if (other.holding && other.user == peer.user && other.pid != peer.pid &&
            std::ranges::find(processes, other.pid) == processes.end()) {
            processes.push_back(other.pid);
        }
    }
    return processes.size() >= kAwhMaxHoldersPerUser;
}

/// Why a new holder of a user other than root is refused, seen against the table; empty when it is not.
std::string holdRefusal(const airhushd_service& service, const peer_ctx& peer, const zv_awh_res& table) {
    if (userHoldsEnough(service, peer)) {
        return "у пользователя уже " + std::to_string(kAwhMaxHoldersPerUser) + " держателя";
    }
    if (table.locked && static_cast<std::size_t>(table.holders) >= kAwhMaxHolders - kAwhHoldersKeptForRoot) {
        return "держателей уже " + std::to_string(table.holders) + ": остальные — для root";
    }
    return {};
}

/// Whether the table may have dropped the peer's process for its silence, so that its next beat adds it anew. The
/// table writes a beat down at most once a second, and so may hold one up to a second older than the peer's.
bool mayHaveBeenDropped(const airhushd_service& service, const peer_ctx& peer) {
    constexpr std::chrono::seconds kBeatOnFileLag{1};
    return SteadyClock::now() - peer.beaten >= seconds(service.cfg.timeout) - kBeatOnFileLag;
}

zv_awh_res hold(airhushd_service& service, peer_ctx& peer) {
    const zv_awh_cfg& cfg = service.cfg;
    // A new holder, or one that comes back after the table dropped it, is held against the limits.
    if ((!peer.holding || mayHaveBeenDropped(service, peer)) && peer.user != 0) {
        zv_awh_res table = zv_awh_status(cfg.state_path, cfg.ops);
        if (std::string refusal = holdRefusal(service, peer, table); !refusal.empty()) {
            table.ok = false;
            table.err = std::move(refusal);
            logRefusal(service, "отказ: " + peer.description + ": " + table.err);
            return table;
        }
    }
    zv_awh_res result = zv_awh_hold(cfg.state_path, cfg.ops, peer.pid, airhushd_now());
    if (result.ok) peer.beaten = SteadyClock::now();
    if (result.ok && !peer.holding) {
        peer.holding = true;
        peer.exit_watch = os::FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, peer.pid, 0)));
        log(service, "держатель " + std::to_string(peer.pid) + ": " + peer.description);
    }
    return result;
}

zv_awh_res release(const zv_awh_cfg& cfg, peer_ctx& peer) {
    peer.holding = false;
    peer.exit_watch.reset();
    return zv_awh_release(cfg.state_path, cfg.ops, peer.pid);
}

void release_pid_(airhushd_service& service, peer_ctx& peer, const char* reason) {
    if (!peer.holding) return;
    const zv_awh_res result = release(service.cfg, peer);
    log(service, "держатель " + std::to_string(peer.pid) + ": " + reason);
    applyTimerRule(service, result);
}

zv_awh_res perform(airhushd_service& service, peer_ctx& peer, AwhOp op) {
    zv_awh_res result;
    switch (op) {
    case AwhOp::hold:
    case AwhOp::beat: result = hold(service, peer); break;
    case AwhOp::release: result = release(service.cfg, peer); break;
    case AwhOp::status: result = zv_awh_status(service.cfg.state_path, service.cfg.ops); break;
    case AwhOp::unknown:
        logRefusal(service, "отказ: неизвестное действие");
        result.err = "неизвестное действие";
        return result;
    }
    ++service.served_;
    applyTimerRule(service, result);
    return result;
}

/// False when the client has gone, or has stopped reading its replies.
bool reply_(const peer_ctx& peer, const zv_awh_res& result) {
    const std::string packet =
        zv_awh_encode_reply({result.ok && result.err.empty(), result.up, result.snap, result.holders, result.err});
    return ::send(peer.socket.get(), packet.data(), packet.size(), MSG_NOSIGNAL) >= 0;
}

void serveRequest(airhushd_service& service, peer_ctx& peer) {
    std::array<char, kAwhMaxPacketBytes> packet{};
    const ssize_t size = ::recv(peer.socket.get(), packet.data(), packet.size(), 0);
    if (size < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (size > 0) {
        peer.heard = SteadyClock::now();
        const AwhOp op = zv_awh_decode_request({packet.data(), static_cast<std::size_t>(size)});
        if (reply_(peer, perform(service, peer, op))) return;
    }
    release_pid_(service, peer, "соединение закрыто");
    peer.socket.reset();
}

/// Why this client may not connect now; empty when it may.
std::string refusalOf(const airhushd_service& service, const zv_awh_peer_id& peer, uid_t user) {
    const zv_awh_access& access = service.cfg.access;
    if (!zv_awh_may_hold(access, peer)) {
        return access.group ? "пользователь " + std::to_string(peer.uid) + " не в группе " + access.group_name
                            : "кроме root никому нельзя: группы " + access.group_name + " нет";
    }
    const auto sameUser = std::ranges::count(service.peers, user, &peer_ctx::user);
    if (static_cast<std::size_t>(sameUser) >= kAwhMaxPeersPerUser) {
        return "у пользователя " + std::to_string(user) + " уже " + std::to_string(sameUser) + " соединений";
    }
    if (service.peers.size() >= kAwhMaxPeers) return "соединений уже " + std::to_string(service.peers.size());
    const auto others = std::ranges::count_if(service.peers, [](const peer_ctx& other) { return other.user != 0; });
    if (user != 0 && static_cast<std::size_t>(others) >= kAwhMaxPeers - kAwhPeersKeptForRoot) {
        return "соединений уже " + std::to_string(service.peers.size()) + ": остальные — для root";
    }
    return {};
}

/// Whether the user may open another connection now; root always may. Users who have their whole burst again are
/// forgotten once many are listed.
bool takesTurn(airhushd_service& service, uid_t user) {
    constexpr std::size_t kMostUsersListed = 256;
    if (user == 0) return true;
    const auto now = SteadyClock::now();
    const auto refilled = [now](const airhushd_pace& pace) {
        return std::min(kAwhConnectionBurstPerUser,
                        pace.turns + Seconds(now - pace.counted).count() * kAwhConnectionsPerUserPerSecond);
    };
    if (service.paces.size() >= kMostUsersListed) {
        std::erase_if(service.paces,
                      [&](const auto& entry) { return refilled(entry.second) >= kAwhConnectionBurstPerUser; });
    }
    airhushd_pace& pace = service.paces.try_emplace(user, airhushd_pace{.counted = now}).first->second;
    pace = {refilled(pace), now};
    if (pace.turns < 1) return false;
    pace.turns -= 1;
    return true;
}

enum class Admission { admitted, refused, paced };

Admission admit(airhushd_service& service, os::FileDescriptor socket) {
    const std::optional<zv_awh_peer_id> peer = zv_awh_peer_identity(socket.get());
    const uid_t user = peer && peer->uid != 0 ? service.login_users.of(peer->uid) : 0;
    if (peer && !takesTurn(service, user)) {
        // Told apart from nothing else, so that a flood of them costs no more than the kernel's own work.
        ++service.rejected_;
        logRefusal(service, "отказ: пользователь " + std::to_string(user) + " подключается чаще " +
                                std::to_string(static_cast<int>(kAwhConnectionsPerUserPerSecond)) + " раз в секунду");
        return Admission::paced;
    }
    std::string refusal = !peer || peer->pid <= 0 ? "клиент не назван ядром" : refusalOf(service, *peer, user);
    if (!refusal.empty()) {
        ++service.rejected_;
        if (peer) refusal += " (" + zv_awh_describe(service.cfg.client_req, *peer) + ")";
        logRefusal(service, "отказ: " + refusal);
        return Admission::refused;
    }
    service.peers.push_back({.socket = std::move(socket),
                             .pid = peer->pid,
                             .uid = peer->uid,
                             .user = user,
                             .heard = SteadyClock::now(),
                             .description = zv_awh_describe(service.cfg.client_req, *peer)});
    return Admission::admitted;
}

bool outOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

/// A turn that closed connections for their user's pace is followed by a rest: a user who reconnects flat out waits
/// for it at every try, and many who do cost the daemon a bounded share of a core, while everybody else's
/// connections, queued among theirs, are still taken within a few turns.
void acceptPeers(airhushd_service& service) {
    int paced = 0;
    const auto restIfPaced = [&] {
        if (paced > 0) service.accept_again = SteadyClock::now() + kAwhAcceptRest;
    };
    for (int taken = 0; taken < kAcceptsPerWake && paced < kPacedRefusalsPerWake;) {
        os::FileDescriptor socket(::accept4(service.listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (socket) {
            if (admit(service, std::move(socket)) == Admission::paced) {
                ++paced;
            } else {
                ++taken;
            }
        } else {
            const int error = errno;
            restIfPaced();
            // The queue stays readable while a connection waits in it: retrying at once would spin.
            if (outOfDescriptors(error)) {
                service.accept_again = SteadyClock::now() + kAwhAcceptPause;
                logRefusal(service,
                           "соединения: нет дескрипторов — пауза " + std::to_string(kAwhAcceptPause.count()) + " мс");
            }
            return;
        }
    }
    restIfPaced();
}

/// Closes the connections that hold nothing and have been silent for the time-out.
void closeSilentPeers(airhushd_service& service) {
    const auto oldest = SteadyClock::now() - seconds(service.cfg.timeout);
    for (peer_ctx& peer : service.peers) {
        if (!peer.holding && peer.heard < oldest) peer.socket.reset();
    }
}

std::optional<SteadyClock::time_point> nextSilenceDeadline(const airhushd_service& service) {
    std::optional<SteadyClock::time_point> deadline;
    for (const peer_ctx& peer : service.peers) {
        const auto due = peer.heard + seconds(service.cfg.timeout);
        if (!peer.holding && (!deadline || due < *deadline)) deadline = due;
    }
    return deadline;
}

int millisecondsUntil(const std::optional<SteadyClock::time_point>& moment) {
    if (!moment) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*moment - SteadyClock::now());
    return std::max(0, static_cast<int>(left.count()));
}

/// The first of the tick, the next silent connection to close, the end of a pause in accepting and the count of
/// refusals held back.
int millisecondsToWait(const airhushd_service& service) {
    const auto heldBack = service.refusals.held_back > 0 ? std::optional(service.refusals.next_line) : std::nullopt;
    int wait = -1;
    for (const auto& moment : {service.next_tick, nextSilenceDeadline(service), service.accept_again, heldBack}) {
        const int until = millisecondsUntil(moment);
        if (until >= 0 && (wait < 0 || until < wait)) wait = until;
    }
    return wait;
}

/// Waits for the next event or tick, and returns the descriptors that have something to say.
std::vector<int> waitForEvents(const airhushd_service& service, int stopFd) {
    std::vector<pollfd> watched{{stopFd, POLLIN, 0}};
    if (!service.accept_again) watched.push_back({service.listener.get(), POLLIN, 0});
    for (const peer_ctx& peer : service.peers) {
        watched.push_back({peer.socket.get(), POLLIN, 0});
        if (peer.exit_watch) watched.push_back({peer.exit_watch.get(), POLLIN, 0});
    }
    ::poll(watched.data(), watched.size(), millisecondsToWait(service));
    std::vector<int> ready;
    for (const pollfd& entry : watched) {
        if (entry.revents != 0) ready.push_back(entry.fd);
    }
    return ready;
}

} // namespace

void airhushd_listen(airhushd_service& service, os::FileDescriptor listener, zv_awh_cfg cfg) {
    service.cfg = std::move(cfg);
    service.listener = std::move(listener);
    tick(service);
}

void airhushd_serve(airhushd_service& service, int stopFd) {
    for (;;) {
        const std::vector<int> ready = waitForEvents(service, stopFd);
        const auto isReady = [&](int fd) { return std::ranges::find(ready, fd) != ready.end(); };
        if (isReady(stopFd)) return;

        for (peer_ctx& peer : service.peers) {
            if (isReady(peer.exit_watch.get())) release_pid_(service, peer, "процесс завершился");
            if (isReady(peer.socket.get())) serveRequest(service, peer);
        }
        closeSilentPeers(service);
        service.peers.remove_if([](const peer_ctx& peer) { return !peer.socket; });
        if (service.accept_again && millisecondsUntil(service.accept_again) == 0) service.accept_again.reset();
        if (!service.accept_again && isReady(service.listener.get())) acceptPeers(service);
        if (millisecondsUntil(service.next_tick) == 0) tick(service);
        logHeldBackRefusals(service);
    }
}

void airhushd_term(airhushd_service& service) {
    service.refusals.next_line = SteadyClock::now();
    logHeldBackRefusals(service);
    applyTimerRule(service, zv_awh_term(service.cfg.state_path, service.cfg.ops));
}

double airhushd_now() {
    return Seconds(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace zv
