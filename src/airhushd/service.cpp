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

void log(const airhushd_service& service, const std::string& line) {
    if (service.cfg.ops.log) service.cfg.ops.log(line);
}

void applyTimerRule(airhushd_service& service, const zv_awh_res& result) {
    // Without the lock we have not seen the table, and it may hold a dead holder: look again.
    const bool wanted = !result.locked || result.holders > 0 || result.snap != kAwhUnknown;
    if (!wanted) {
        service.next_tick.reset();
    } else if (!service.next_tick) {
        service.next_tick = SteadyClock::now() + duration_cast<SteadyClock::duration>(Seconds(service.cfg.period));
    }
}

void tick(airhushd_service& service) {
    const zv_awh_cfg& cfg = service.cfg;
    service.next_tick.reset();
    applyTimerRule(service, zv_awh_tick(cfg.state_path, cfg.ops, airhushd_now(), cfg.timeout));
}

zv_awh_res hold(const zv_awh_cfg& cfg, peer_ctx& peer) {
    zv_awh_res result = zv_awh_hold(cfg.state_path, cfg.ops, peer.pid, airhushd_now());
    if (result.ok && !peer.holding) {
        peer.holding = true;
        peer.exit_watch = os::FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, peer.pid, 0)));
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
    case AwhOp::beat: result = hold(service.cfg, peer); break;
    case AwhOp::release: result = release(service.cfg, peer); break;
    case AwhOp::status: result = zv_awh_status(service.cfg.state_path, service.cfg.ops); break;
    case AwhOp::unknown:
        log(service, "отказ: неизвестное действие");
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
        const AwhOp op = zv_awh_decode_request({packet.data(), static_cast<std::size_t>(size)});
        if (reply_(peer, perform(service, peer, op))) return;
    }
    release_pid_(service, peer, "соединение закрыто");
    peer.socket.reset();
}

void acceptPeer(airhushd_service& service) {
    os::FileDescriptor socket(::accept4(service.listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!socket) return;
    const int pid = zv_awh_peer(socket.get()).value_or(ucred{}).pid;
    if (pid <= 0 || (service.cfg.client_req && !zv_awh_client_allowed(*service.cfg.client_req, pid))) {
        ++service.rejected_;
        log(service, "отказ: чужая подпись (pid " + std::to_string(pid) + ")");
        return;
    }
    service.peers.push_back({std::move(socket), pid});
}

int millisecondsToTick(const airhushd_service& service) {
    if (!service.next_tick) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*service.next_tick - SteadyClock::now());
    return std::max(0, static_cast<int>(left.count()));
}

/// Waits for the next event or tick, and returns the descriptors that have something to say.
std::vector<int> waitForEvents(const airhushd_service& service, int stopFd) {
    std::vector<pollfd> watched{{stopFd, POLLIN, 0}, {service.listener.get(), POLLIN, 0}};
    for (const peer_ctx& peer : service.peers) {
        watched.push_back({peer.socket.get(), POLLIN, 0});
        if (peer.exit_watch) watched.push_back({peer.exit_watch.get(), POLLIN, 0});
    }
    ::poll(watched.data(), watched.size(), millisecondsToTick(service));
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
        service.peers.remove_if([](const peer_ctx& peer) { return !peer.socket; });
        if (isReady(service.listener.get())) acceptPeer(service);
        if (millisecondsToTick(service) == 0) tick(service);
    }
}

void airhushd_term(airhushd_service& service) {
    applyTimerRule(service, zv_awh_term(service.cfg.state_path, service.cfg.ops));
}

double airhushd_now() {
    return Seconds(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace zv
