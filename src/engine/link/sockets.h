#pragma once

/// The socket calls that every kind of connection and the UDP leg share. IPv4 only, non-blocking.

#include "engine/link/connection.h"
#include "engine/util/buffer.h"
#include "os/file_descriptor.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <optional>

namespace zv {

[[nodiscard]] os::FileDescriptor openTcpSocket();
[[nodiscard]] os::FileDescriptor openUdpSocket();

inline const sockaddr* asGeneric(const sockaddr_in& address) {
    return reinterpret_cast<const sockaddr*>(&address);
}
inline sockaddr* asGeneric(sockaddr_in& address) {
    return reinterpret_cast<sockaddr*>(&address);
}

/// Marks the socket's packets as interactive voice; answers the value for `zv_xc::vo`.
int zv_net_set_vo(int socket);

/// The `zv_xc::vo` of a request that failed with `error`: never 0, which would read as "not asked".
int voiceClassFailure(int error);

/// False when there is no such interface.
bool bindToInterface(int socket, const char* name);

/// Pins a socket to the interface that ZV_NW_IFACE names: 0 none named, 1 pinned, -1 not found.
int zv_nwc_iface_apply(int socket);

/// Starts a connect: 0, or the errno when it failed at once.
int startConnect(int socket, const sockaddr_in& address);

/// How a started connect ended: 0 or its errno; nothing while it is pending.
[[nodiscard]] std::optional<int> connectResult(int socket);

/// Waits for poll events and answers those that occurred, or -1.
int waitFor(int socket, short events, int wait_ms);

/// Waits on one socket as `waitFor` does, through a wait set that the kernel keeps between two waits: each
/// wait then finds the socket's wake-up already in place instead of looking the socket up, asking it and
/// hooking into it again. A socket that the set does not take is waited for with `waitFor`.
class SocketWait {
public:
    explicit SocketWait(int socket) noexcept : socket_(socket) {}

    /// The same answer as `waitFor` (socket, events, wait_ms).
    int wait(short events, int wait_ms);

private:
    bool watch(short events);

    int socket_;
    os::FileDescriptor set_;
    short watched_ = 0;
    bool unusable_ = false;
};

/// Tells, in one call that never waits, which of a few sockets have something to read or an error to tell, so that
/// a round need not try each of them only to find most of them empty. Where the kernel gives no set, every socket
/// watched may have something.
class ReadySet {
public:
    static constexpr unsigned kKeys = 4;

    /// Watches `socket` under `key` (below kKeys) in place of the one watched there before; -1 watches nothing.
    void watch(unsigned key, int socket);

    /// A bit for each key whose socket may be read, `1 << key`.
    [[nodiscard]] std::uint32_t ask();

private:
    os::FileDescriptor set_;
    std::array<int, kKeys> sockets_{-1, -1, -1, -1};
    std::uint32_t watched_ = 0;
    bool unusable_ = false;
};

struct ReadResult {
    std::size_t bytes = 0;
    bool ended = false; ///< The peer closed its side, or the connection failed.
};

/// Appends everything that a stream socket holds (a close that came after the bytes may wait for the next call).
ReadResult readAvailable(int socket, zv_buf& buffer);

/// Writes and consumes up to `budget` bytes, as far as the socket takes them; false when it failed.
bool writeAvailable(int socket, zv_buf& buffer, std::size_t budget = SIZE_MAX);

[[nodiscard]] zv_tcpinfo tcpFigures(int socket);
[[nodiscard]] bool isEstablished(int socket);

/// Bytes written to a TCP socket that the peer has not acknowledged; -1 when unknown.
[[nodiscard]] int unacknowledgedInKernel(int socket);

[[nodiscard]] std::optional<sockaddr_in> peerOf(int socket);
[[nodiscard]] std::optional<sockaddr_in> localAddressOf(int socket);

} // namespace zv
