#include "engine/link/connection.h"

#include "engine/link/background_close.h"
#include "engine/link/carrier.h"
#include "engine/link/target.h"
#include "engine/util/cycle_code.h"
#include "engine/util/format.h"

#include <cerrno>

namespace zv {
namespace {

constexpr std::size_t kMaxPeerBytes = 63;

void resetRecord(zv_xc& xc) {
    for (zv_buf* buffer : {&xc.rx, &xc.tx, &xc.tx_s1, &xc.dg_out, &xc.rx_s1, &xc.rx_dg}) zv_buf_free(*buffer);
    xc.peer.clear();
    xc.desc.clear();
    xc.t_start = xc.t_rx = 0;
    xc.vo = 0;
    xc.tr = nullptr;
    xc.rx_hook = nullptr;
}

} // namespace

zv_xc::zv_xc() = default;
zv_xc::~zv_xc() = default;

int startConnection(zv_xc& xc, std::string_view target, std::unique_ptr<Carrier> carrier) {
    xc.carrier = std::move(carrier);
    xc.peer = target.substr(0, kMaxPeerBytes);
    xc.t_start = xc.t_rx = zv_now();
    return 0;
}

int failWith(int error) {
    errno = error;
    return -1;
}

ConnectionKind zv_xc_kind(const zv_xc& xc) {
    return xc.carrier ? xc.carrier->kind() : ConnectionKind::closed;
}

bool zv_xc_is_open(const zv_xc& xc) {
    return xc.carrier != nullptr;
}

int zv_xc_connect(int stack, std::string_view target, zv_xc& xc) {
    return stack == ZV_NET_BSD ? zv_net_connect(target, xc) : zv_nwc_connect_tls(target, xc, nullptr);
}

int zv_xc_connect_tls(int stack, std::string_view target, zv_xc& xc, const zv_tls_opt* opt) {
    return opt && opt->on ? zv_nwc_connect_tls(target, xc, opt) : zv_xc_connect(stack, target, xc);
}

int zv_xc_connect_step(zv_xc& xc, Ticks now, zv_conn_outcome* outcome, double timeout_s) {
    if (!xc.carrier) return failWith(ENOTCONN);
    zv_conn_outcome failure;
    const int result = xc.carrier->connectStep(xc, failure);
    if (result == 1) {
        xc.t_rx = now;
        return 1;
    }
    if (result == 0) {
        if (timeout_s <= 0 || zv_net_age_s(xc, now) <= timeout_s) return 0;
        failure = xc.carrier->timeoutOutcome(timeout_s);
    }
    zv_xc_close(xc);
    if (outcome) *outcome = failure;
    return failWith(failure.err);
}

ZV_SESSION_ROUND_CODE int zv_xc_pump(zv_xc& xc, int wait_ms) {
    if (xc.carrier) return xc.carrier->pump(xc, wait_ms);
    zv_sleep_ms(wait_ms);
    return 0;
}

void zv_xc_close(zv_xc& xc) {
    zv_xc_close_wait(xc, 0);
}

void zv_xc_close_wait(zv_xc& xc, double wait_s) {
    if (xc.carrier) {
        xc.carrier->beginClose(xc);
        finishClose(std::move(xc.carrier), wait_s);
    }
    resetRecord(xc);
}

ZV_SESSION_ROUND_CODE int zv_xc_alive(const zv_xc& xc) {
    return xc.carrier ? xc.carrier->alive() : -1;
}

int zv_xc_tcpinfo(const zv_xc& xc, zv_tcpinfo& info) {
    info = xc.carrier ? xc.carrier->figures() : zv_tcpinfo{};
    return info.valid ? 0 : -1;
}

std::int64_t zv_xc_unacked(const zv_xc& xc) {
    return xc.carrier ? xc.carrier->unacknowledgedBytes() : -1;
}

double zv_xc_setup_ms(const zv_xc& xc, Ticks now) {
    return ticksToMs(ticksSince(xc.t_start, now));
}

std::optional<std::string> zv_xc_peer_ip4(const zv_xc& xc) {
    const auto address = xc.carrier ? xc.carrier->peerAddress() : std::nullopt;
    if (!address) return std::nullopt;
    return dottedText(address->sin_addr);
}

std::string zv_nwc_tls_desc(const zv_xc& xc) {
    return (xc.carrier ? xc.carrier->tlsDescription() : std::nullopt).value_or("без TLS");
}

void zv_xc_attach_tr(zv_xc& xc, zv_tr* tr) {
    xc.tr = tr;
    if (xc.carrier && tr) xc.carrier->attachTransport(xc);
}

ZV_SESSION_ROUND_CODE int zv_net_next(zv_xc& xc, zv_frame& frame, std::size_t& length) {
    return xc.rx_hook ? xc.rx_hook(xc.rx, frame, length) : zv_parse(xc.rx.unread(), frame, length);
}

void zv_net_mark(zv_xc& xc, Ticks now) {
    xc.t_rx = now;
}

double zv_net_age_s(const zv_xc& xc, Ticks now) {
    return ticksToSeconds(ticksSince(xc.t_start, now));
}

std::string connectionErrorText(int error) {
    return error == kErrorTlsRefused ? "Authentication error" : errnoText(error);
}

} // namespace zv
