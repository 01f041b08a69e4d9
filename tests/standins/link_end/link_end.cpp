#include "standins/link_end/link_end.h"

#include "standins/link_end/listener.h"

#include <cerrno>
#include <utility>

namespace zv::standin {
namespace {

constexpr double kRetrySeconds = 0.2;
constexpr double kConnectSeconds = 30;

} // namespace

LinkEnd::LinkEnd(Options options, Handlers handlers) : options_(std::move(options)), handlers_(std::move(handlers)) {
    const bool relayed = !options_.relay.empty();
    if (!relayed) listener_ = listenTcp(options_.listenAddress, options_.listenPort);
    const bool withLeg = relayed && (options_.transport == ZV_XT_AUTO || options_.transport == ZV_XT_UDP);

    zv_tr_init(transport_, nullptr, handlers_.onDropped);
    zv_sealc_init(sealing_, options_.role, options_.roomKey ? &*options_.roomKey : nullptr, options_.log);
    zv_sealc_hyb(sealing_, withLeg);
    zv_sealc_attach_tr(sealing_, transport_);
    zv_xu_init(udp_, withLeg, options_.relay, options_.log, options_.role == SealRole::producer ? "A" : "B");
    // The verdict file is the engine's, which may share this end's home folder.
    udp_.verdicts = {};
    udp_.drill = {};
    udp_.stopped = true;
}

LinkEnd::~LinkEnd() {
    transport_.on_drop = nullptr;
    zv_xu_free(udp_);
    zv_xc_close(connection_);
}

void LinkEnd::pump(int waitMs) {
    const bool broken = zv_xc_pump(connection_, waitMs) < 0;
    const Ticks now = zv_now();
    advance(now, broken);
    if (listener_) acceptCaller(now);
    publishStatus();
}

void LinkEnd::advance(Ticks now, bool broken) {
    switch (state_) {
    case State::idle:
        if (!listener_ && now >= nextAttempt_) connect();
        break;
    case State::connecting: stepConnect(now); break;
    case State::awaitingPair: awaitPair(now, broken); break;
    case State::handshaking: stepHandshake(now, broken); break;
    case State::linked: runLink(now, broken); break;
    }
}

/// A new caller means that the old connection is dead, whether or not we have noticed.
void LinkEnd::acceptCaller(Ticks now) {
    os::FileDescriptor socket = acceptNext(listener_);
    if (!socket) return;
    if (state_ != State::idle) drop("replaced by a new connection");
    adoptSocket(std::move(socket), connection_);
    beginHandshake(now);
}

void LinkEnd::connect() {
    const zv_tls_opt tls{.on = true, .ca_path = options_.caFile};
    zv_quic_set_log(options_.log);
    if (zv_xc_connect_tr(ZV_NET_NW, options_.relay, connection_, &tls, options_.transport) < 0) {
        return drop(connectionErrorText(errno));
    }
    state_ = State::connecting;
}

void LinkEnd::stepConnect(Ticks now) {
    zv_conn_outcome outcome;
    const int result = zv_xc_connect_step(connection_, now, &outcome, kConnectSeconds);
    if (result < 0) drop(outcome.text);
    if (result != 1) return;
    zv_xu_hello(udp_, connection_.tx, options_.token, options_.role == SealRole::producer ? 'A' : 'B', "");
    state_ = State::awaitingPair;
}

void LinkEnd::awaitPair(Ticks now, bool broken) {
    std::string refusal;
    const int result = zv_xu_ok(udp_, connection_, refusal);
    if (result == kRelayPaired) return beginHandshake(now);
    if (result < 0 || broken) drop("the relay refused or closed: " + refusal);
}

void LinkEnd::beginHandshake(Ticks now) {
    zv_sealc_begin(sealing_, connection_, now);
    state_ = State::handshaking;
}

void LinkEnd::stepHandshake(Ticks now, bool broken) {
    std::string message;
    const int result = zv_sealc_step(sealing_, connection_, now, message);
    if (result < 0) return drop(message);
    if (result == 0) return broken ? drop("closed during the handshake") : void();

    zv_tr_up(transport_, connection_.tx, kSinkLimitBytes);
    transport_.ks_allowed = true;
    zv_xc_attach_tr(connection_, &transport_);
    zv_xu_up(udp_, connection_, transport_, now);
    state_ = State::linked;
    cutRequested_ = false;
    {
        const std::scoped_lock lock(statusMutex_);
        ++status_.links;
    }
    if (handlers_.onLinked) handlers_.onLinked();
}

void LinkEnd::runLink(Ticks now, bool broken) {
    if (cutRequested_) return drop("cut");
    zv_xu_step(udp_, now);
    if (!receive(now)) return drop("broken frame stream");
    if (broken || zv_sealc_poll(sealing_, now)) return drop("connection broke");
    zv_tr_flush(transport_, now);
}

bool LinkEnd::receive(Ticks now) {
    zv_frame frame;
    std::size_t length = 0;
    while (const int result = zv_net_next(connection_, frame, length)) {
        if (result < 0 || !dispatch(frame, now)) return false;
        zv_buf_consume(connection_.rx, length);
    }
    while (zv_xu_next(udp_, connection_, frame, length) == 1) {
        if (!dispatch(frame, now)) return false;
        zv_xu_consume(connection_, length);
    }
    return true;
}

bool LinkEnd::dispatch(const zv_frame& frame, Ticks now) {
    if (zv_xu_alive_rx(udp_, frame.type, frame.payload, now)) return true;
    if (frame.type != FrameType::koData && frame.type != FrameType::koAck) {
        if (handlers_.onFrame) handlers_.onFrame(frame);
        return true;
    }

    zv_tr_ks_rx(transport_, frame.type, frame.payload, now);
    zv_frame inner;
    std::size_t length = 0;
    while (const int result = zv_tr_ks_next(transport_, inner, length)) {
        if (result < 0) return false;
        if (inner.type != FrameType::alive && handlers_.onFrame) handlers_.onFrame(inner);
        zv_tr_ks_consume(transport_, length);
    }
    return true;
}

void LinkEnd::drop(std::string reason) {
    const bool wasLinked = std::exchange(state_, State::idle) == State::linked;
    const Ticks now = zv_now();
    zv_xu_down(udp_, now);
    zv_xc_pump(connection_, 0);
    zv_xc_close(connection_);
    zv_tr_down(transport_);
    zv_sealc_end(sealing_);
    nextAttempt_ = now + ticksFromSeconds(kRetrySeconds);
    zv_logf(options_.log, "link down: %s", reason.c_str());
    {
        const std::scoped_lock lock(statusMutex_);
        status_.failure = std::move(reason);
    }
    if (wasLinked && handlers_.onLost) handlers_.onLost();
}

int LinkEnd::send(TrafficClass trafficClass, ByteView frame, Ticks deadline) {
    return zv_tr_send(transport_, trafficClass, frame, deadline, zv_now());
}

std::uint16_t LinkEnd::port() const {
    return portOf(listener_);
}

void LinkEnd::publishStatus() {
    const std::scoped_lock lock(statusMutex_);
    status_.linked = isLinked();
    status_.kind = zv_xc_kind(connection_);
    status_.checkCode = zv_sealc_shown_code(sealing_);
    status_.liveOnUdp = zv_xu_is_live(udp_);
    status_.framesOverKoStream = transport_.ks ? transport_.ks->counters.framesDelivered : 0;
    status_.refusedEnvelopes = sealing_.session.drops.total();
    status_.refusedDatagrams = udp_.run ? udp_.run->leg.counters.rejected : 0;
}

LinkEnd::Status LinkEnd::status() const {
    const std::scoped_lock lock(statusMutex_);
    return status_;
}

} // namespace zv::standin
