#pragma once

/// What moves the bytes of a zv_xc: one implementation for each kind of connection. All of them are
/// non-blocking and do their work inside the owner's calls.

#include "engine/link/connection.h"

#include <netinet/in.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

/// A pump reads no more than this, so that a flood cannot keep the network thread in it.
inline constexpr std::size_t kMaxPumpBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kReadChunkBytes = 65536;

class Carrier {
public:
    virtual ~Carrier() = default;

    [[nodiscard]] virtual ConnectionKind kind() const = 0;

    /// 1 connected, 0 pending, -1 failed with the outcome filled.
    virtual int connectStep(zv_xc& xc, zv_conn_outcome& outcome) = 0;
    [[nodiscard]] virtual zv_conn_outcome timeoutOutcome(double timeout_s) const = 0;

    virtual int pump(zv_xc& xc, int wait_ms) = 0;
    virtual void attachTransport(zv_xc&) {}

    /// The owner's last call with the record; from now on the carrier is on its own.
    virtual void beginClose(zv_xc&) {}
    /// Delivers what the carrier has already taken; true once nothing is left to do.
    virtual bool closeStep(int /*wait_ms*/) { return true; }
    /// The process ends while the carrier still closes: it says what goodbye it can, at once.
    virtual void closeAtOnce() {}

    [[nodiscard]] virtual int alive() const = 0;
    [[nodiscard]] virtual zv_tcpinfo figures() const = 0;
    [[nodiscard]] virtual std::int64_t unacknowledgedBytes() const { return figures().in_socket; }
    [[nodiscard]] virtual std::optional<sockaddr_in> peerAddress() const { return std::nullopt; }
    [[nodiscard]] virtual std::optional<std::string> tlsDescription() const { return std::nullopt; }
};

/// Starts a connect on a bare socket. A target without a port means 47811, and an empty host 0.0.0.0.
int zv_net_connect(std::string_view target, zv_xc& xc);

/// Starts a stream connection, with TLS when the settings ask for it. Fails with EINVAL (target),
/// EAGAIN (restricted region), ENOENT (anchor file) or EIO (pinned interface).
int zv_nwc_connect_tls(std::string_view target, zv_xc& xc, const zv_tls_opt* opt);

/// Starts a QUIC group. Fails as above, and with EPROTONOSUPPORT towards the restricted region.
int zv_quic_connect(std::string_view target, zv_xc& xc, const zv_tls_opt* opt);

/// Makes a closed record pending; answers 0, as a connect that has started does.
int startConnection(zv_xc& xc, std::string_view target, std::unique_ptr<Carrier> carrier);

/// Sets errno and answers -1.
int failWith(int error);

} // namespace zv
