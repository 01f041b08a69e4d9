#pragma once

/// One link connection to the producer or to a relay node. Three kinds of connection stand behind the
/// same operations: a plain socket, a stream connection that can speak TLS, and a QUIC group.
/// A connection belongs to one thread, which connects, steps, pumps and closes it. Functions answer
/// 0 or 1 for success and -1 with errno set for failure.

#include "engine/util/buffer.h"
#include "engine/util/clock.h"
#include "engine/wire/frame.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

struct zv_tr;
class Carrier;

/// The errno of a connect whose TLS certificate, name or version was not accepted.
inline constexpr int kErrorTlsRefused = 1080;

/// Values of `zv_xc::vo` beside a negative errno and 0 for "not asked".
inline constexpr int kVoiceClassSet = 1;
inline constexpr int kVoiceClassDiffers = -100;
inline constexpr int kVoiceClassUnknown = -5; ///< A request failed without saying why.

/// The network stack of a connect. `nw` is the one that can speak TLS; `bsd` is the bare socket.
enum zv_net_mode : int { ZV_NET_AUTO = 0, ZV_NET_NW = 1, ZV_NET_BSD = 2 };

enum class ConnectionKind { closed, socket, stream, quic };

struct zv_tls_opt {
    bool on = false;
    std::string ca_path; ///< PEM file of the only anchors to trust; empty means the system's trust.
    bool ru = false;     ///< The relay node lies in the restricted region.
};

/// Why a connect failed.
struct zv_conn_outcome {
    int err = 0;
    int reason = 0; ///< Unsatisfied-path reason (see zv_ln_reason_name); -1 for a bare socket.
    std::string text;
};

/// TCP figures of a connection; a figure is -1 when unknown.
struct zv_tcpinfo {
    bool valid = false;
    std::int64_t srtt_ms = -1;
    std::int64_t rttvar_ms = -1;
    std::int64_t retx_pkts = -1;
    std::int64_t ooo_bytes = -1;
    std::int64_t snd_wnd = -1;
    std::int64_t in_socket = -1;
    std::int64_t retx_bytes = -1;
};

/// Takes the next frame out of a receive buffer and answers like zv_parse.
using ReceiveHook = std::function<int(zv_buf& buffer, zv_frame& frame, std::size_t& length)>;

/// A default-constructed record is closed. Others keep pointers to its buffers, so it never moves.
struct zv_xc {
    zv_xc();
    ~zv_xc();
    zv_xc(const zv_xc&) = delete;
    zv_xc& operator=(const zv_xc&) = delete;

    std::unique_ptr<Carrier> carrier; ///< What moves the bytes; none while closed.
    zv_buf rx;                        ///< Received on the main stream.
    zv_buf tx;                        ///< Waiting to be sent on the main stream.
    zv_buf tx_s1;                     ///< Waiting to be sent on the second QUIC stream.
    zv_buf dg_out;                    ///< Records waiting to be sent as QUIC datagrams.
    zv_buf rx_s1;                     ///< Frames of the second QUIC stream, while a hook is installed.
    zv_buf rx_dg;                     ///< Whole frames that came as datagrams.
    std::string peer;                 ///< The target, for log lines; at most 63 bytes.
    std::string desc;                 ///< The transport in words; written by zv_xc_connect_tr.
    Ticks t_start = 0;                ///< When the connect began.
    Ticks t_rx = 0;                   ///< When bytes last arrived.
    int vo = 0;                       ///< Outcome of asking for the voice service class.
    zv_tr* tr = nullptr;              ///< The attached link transport.
    ReceiveHook rx_hook;              ///< Installed by the sealing controller.
};

[[nodiscard]] ConnectionKind zv_xc_kind(const zv_xc& xc);
[[nodiscard]] bool zv_xc_is_open(const zv_xc& xc);

/// Starts a plain TCP connect through the given stack.
int zv_xc_connect(int stack, std::string_view target, zv_xc& xc);

/// Starts a TLS connect when the settings ask for one, else as zv_xc_connect.
int zv_xc_connect_tls(int stack, std::string_view target, zv_xc& xc, const zv_tls_opt* opt);

/// Advances a pending connect: 1 connected, 0 pending, -1 failed and closed. A timeout of 0 never ends.
int zv_xc_connect_step(zv_xc& xc, Ticks now, zv_conn_outcome* outcome, double timeout_s);

/// Moves bytes between the connection and its buffers, waiting at most `wait_ms` for input.
/// Answers -1 when the connection broke; what arrived before the break is still in the buffers.
/// A closed record only sleeps.
int zv_xc_pump(zv_xc& xc, int wait_ms);

/// Closes at once; bytes that the connection has already taken still leave in the background.
void zv_xc_close(zv_xc& xc);

/// Closes, waiting up to `wait_s` for those bytes to leave.
void zv_xc_close_wait(zv_xc& xc, double wait_s);

/// 1 alive, 0 not alive, -1 cannot tell.
[[nodiscard]] int zv_xc_alive(const zv_xc& xc);

/// 0 when the figures are valid, else -1.
int zv_xc_tcpinfo(const zv_xc& xc, zv_tcpinfo& info);

/// Bytes sent and not yet acknowledged, -1 when unknown.
[[nodiscard]] std::int64_t zv_xc_unacked(const zv_xc& xc);

[[nodiscard]] double zv_xc_setup_ms(const zv_xc& xc, Ticks now);

/// The peer's IPv4 address as dotted text; none for QUIC.
[[nodiscard]] std::optional<std::string> zv_xc_peer_ip4(const zv_xc& xc);

/// The negotiated TLS version and cipher suite of a stream connection, for the log.
[[nodiscard]] std::string zv_nwc_tls_desc(const zv_xc& xc);

/// Binds the link transport to a connection that is up; on QUIC this opens the second stream.
void zv_xc_attach_tr(zv_xc& xc, zv_tr* tr);

/// The next whole frame: 1, 0 when there is none yet, -1 for a broken stream.
/// After handling the frame the caller consumes `length` bytes of `rx`, which may be none.
int zv_net_next(zv_xc& xc, zv_frame& frame, std::size_t& length);

void zv_net_mark(zv_xc& xc, Ticks now);
[[nodiscard]] double zv_net_age_s(const zv_xc& xc, Ticks now);

/// The text of a connection's errno, kErrorTlsRefused included.
[[nodiscard]] std::string connectionErrorText(int error);

} // namespace zv
