#include "engine/link/sockets.h"

#include "engine/link/carrier.h"
#include "engine/link/transport.h"
#include "engine/util/cycle_code.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>

namespace zv {
namespace {

constexpr int kLargeBufferBytes = 1024 * 1024;
constexpr int kExpeditedForwarding = 46 << 2; ///< The DSCP of voice, as a TOS byte.
constexpr int kTcpEstablished = 1;

bool setOption(int socket, int level, int name, int value) {
    return setsockopt(socket, level, name, &value, sizeof value) == 0;
}

template <typename Value>
std::optional<Value> option(int socket, int level, int name) {
    Value value{};
    socklen_t size = sizeof value;
    if (getsockopt(socket, level, name, &value, &size) != 0) return std::nullopt;
    return value;
}

std::optional<sockaddr_in> addressBy(decltype(getsockname) query, int socket) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (query(socket, asGeneric(address), &size) != 0) return std::nullopt;
    return address;
}

} // namespace

os::FileDescriptor openTcpSocket() {
    os::FileDescriptor descriptor(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!descriptor) return descriptor;
    setOption(descriptor.get(), IPPROTO_TCP, TCP_NODELAY, 1);
    // What the kernel has taken can no longer be dropped for being late, so it is given little.
    setOption(descriptor.get(), SOL_SOCKET, SO_SNDBUF, zv_tr_sndbuf(nullptr));
    setOption(descriptor.get(), IPPROTO_TCP, TCP_NOTSENT_LOWAT, zv_tr_lowat(nullptr));
    setOption(descriptor.get(), SOL_SOCKET, SO_RCVBUF, kLargeBufferBytes);
    return descriptor;
}

os::FileDescriptor openUdpSocket() {
    os::FileDescriptor descriptor(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!descriptor) return descriptor;
    setOption(descriptor.get(), SOL_SOCKET, SO_SNDBUF, kLargeBufferBytes);
    setOption(descriptor.get(), SOL_SOCKET, SO_RCVBUF, kLargeBufferBytes);
    return descriptor;
}

int voiceClassFailure(int error) {
    return error != 0 ? -error : kVoiceClassUnknown;
}

int zv_net_set_vo(int socket) {
    if (!setOption(socket, IPPROTO_IP, IP_TOS, kExpeditedForwarding)) return voiceClassFailure(errno);
    const auto readBack = option<int>(socket, IPPROTO_IP, IP_TOS);
    if (!readBack) return voiceClassFailure(errno);
    return *readBack == kExpeditedForwarding ? kVoiceClassSet : kVoiceClassDiffers;
}

bool bindToInterface(int socket, const char* name) {
    return setsockopt(socket, SOL_SOCKET, SO_BINDTODEVICE, name, static_cast<socklen_t>(std::strlen(name))) == 0;
}

int zv_nwc_iface_apply(int socket) {
    const char* name = std::getenv("ZV_NW_IFACE");
    if (!name || *name == '\0') return 0;
    return bindToInterface(socket, name) ? 1 : -1;
}

int startConnect(int socket, const sockaddr_in& address) {
    return connect(socket, asGeneric(address), sizeof address) == 0 || errno == EINPROGRESS ? 0 : errno;
}

std::optional<int> connectResult(int socket) {
    const int events = waitFor(socket, POLLOUT, 0);
    if (events == 0) return std::nullopt;
    const auto error = events < 0 ? std::nullopt : option<int>(socket, SOL_SOCKET, SO_ERROR);
    return error ? *error : errno;
}

int waitFor(int socket, short events, int wait_ms) {
    pollfd entry{.fd = socket, .events = events};
    return poll(&entry, 1, std::max(wait_ms, 0)) < 0 && errno != EINTR ? -1 : entry.revents;
}

// The wait set answers in the bits of poll's events.
static_assert(EPOLLIN == POLLIN && EPOLLPRI == POLLPRI && EPOLLOUT == POLLOUT && EPOLLERR == POLLERR &&
              EPOLLHUP == POLLHUP && EPOLLRDHUP == POLLRDHUP);

ZV_SESSION_ROUND_CODE bool SocketWait::watch(short events) {
    if (unusable_) return false;
    if (set_ && events == watched_) return true;
    epoll_event interest{.events = static_cast<std::uint16_t>(events), .data = {}};
    if (!set_) {
        set_.reset(epoll_create1(EPOLL_CLOEXEC));
        unusable_ = !set_ || epoll_ctl(set_.get(), EPOLL_CTL_ADD, socket_, &interest) != 0;
    } else {
        unusable_ = epoll_ctl(set_.get(), EPOLL_CTL_MOD, socket_, &interest) != 0;
    }
    if (unusable_) {
        set_.reset();
        return false;
    }
    watched_ = events;
    return true;
}

ZV_SESSION_ROUND_CODE int SocketWait::wait(short events, int wait_ms) {
    if (!watch(events)) return waitFor(socket_, events, wait_ms);
    epoll_event ready{};
    const int count = epoll_wait(set_.get(), &ready, 1, std::max(wait_ms, 0));
    if (count < 0) return errno == EINTR ? 0 : -1;
    return count == 0 ? 0 : static_cast<int>(ready.events & 0xFFFFU);
}

void ReadySet::watch(unsigned key, int socket) {
    const int before = std::exchange(sockets_[key], socket);
    watched_ = socket >= 0 ? watched_ | 1U << key : watched_ & ~(1U << key);
    if (unusable_) return;
    if (!set_) set_.reset(epoll_create1(EPOLL_CLOEXEC));
    // A socket closed since has left the set by itself; one still open is taken out.
    if (set_ && before >= 0 && before != socket) epoll_ctl(set_.get(), EPOLL_CTL_DEL, before, nullptr);
    if (!set_ || socket < 0) {
        unusable_ = !set_;
        return;
    }
    epoll_event interest{.events = EPOLLIN, .data = {.u32 = key}};
    if (epoll_ctl(set_.get(), EPOLL_CTL_ADD, socket, &interest) == 0) return;
    if (errno == EEXIST && epoll_ctl(set_.get(), EPOLL_CTL_MOD, socket, &interest) == 0) return;
    unusable_ = true;
    set_.reset();
}

std::uint32_t ReadySet::ask() {
    if (unusable_) return watched_;
    std::array<epoll_event, kKeys> ready{};
    const int count = epoll_wait(set_.get(), ready.data(), kKeys, 0);
    if (count < 0) return watched_;
    std::uint32_t keys = 0;
    for (const epoll_event& event : std::span(ready).first(static_cast<std::size_t>(count))) {
        if ((event.events & (EPOLLIN | EPOLLERR | EPOLLHUP)) != 0) keys |= 1U << event.data.u32;
    }
    return keys & watched_;
}

ZV_SESSION_ROUND_CODE ReadResult readAvailable(int socket, zv_buf& buffer) {
    ReadResult result;
    while (result.bytes < kMaxPumpBytes) {
        const ByteSpan room = zv_buf_reserve(buffer, kReadChunkBytes);
        const ssize_t count = recv(socket, room.data(), kReadChunkBytes, 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            result.ended = count == 0 || errno != EAGAIN;
            break;
        }
        zv_buf_commit(buffer, static_cast<std::size_t>(count));
        result.bytes += static_cast<std::size_t>(count);
        // Less than asked for is all there was: another call would only learn that nothing is left. A close
        // that follows the bytes makes the socket readable again, and the next read finds it.
        if (static_cast<std::size_t>(count) < kReadChunkBytes) break;
    }
    return result;
}

ZV_SESSION_ROUND_CODE bool writeAvailable(int socket, zv_buf& buffer, std::size_t budget) {
    while (!buffer.empty() && budget > 0) {
        const ssize_t count = send(socket, buffer.unread().data(), std::min(buffer.size(), budget), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return count < 0 && errno == EAGAIN;
        zv_buf_consume(buffer, static_cast<std::size_t>(count));
        budget -= static_cast<std::size_t>(count);
    }
    return true;
}

zv_tcpinfo tcpFigures(int socket) {
    const auto info = option<tcp_info>(socket, IPPROTO_TCP, TCP_INFO);
    if (!info) return {};
    return {.valid = true,
            .srtt_ms = info->tcpi_rtt / 1000,
            .rttvar_ms = info->tcpi_rttvar / 1000,
            .retx_pkts = info->tcpi_total_retrans,
            // The kernel counts packets here, not bytes.
            .ooo_bytes = std::int64_t{info->tcpi_rcv_ooopack} * info->tcpi_rcv_mss,
            .snd_wnd = info->tcpi_snd_wnd,
            .in_socket = unacknowledgedInKernel(socket),
            .retx_bytes = static_cast<std::int64_t>(info->tcpi_bytes_retrans)};
}

bool isEstablished(int socket) {
    const auto info = option<tcp_info>(socket, IPPROTO_TCP, TCP_INFO);
    return info && info->tcpi_state == kTcpEstablished;
}

int unacknowledgedInKernel(int socket) {
    int bytes = 0;
    return ioctl(socket, SIOCOUTQ, &bytes) == 0 ? bytes : -1;
}

std::optional<sockaddr_in> peerOf(int socket) {
    return addressBy(getpeername, socket);
}

std::optional<sockaddr_in> localAddressOf(int socket) {
    return addressBy(getsockname, socket);
}

} // namespace zv
