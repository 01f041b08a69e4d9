#include "standins/producer/performer_link.h"

#include "engine/link/stall_watch.h"

namespace zv::standin {
namespace {

constexpr char kProducerRole = 'A';
constexpr double kRetrySeconds = 0.2;
constexpr double kConnectLimitSeconds = 10;
constexpr double kSilenceLimitSeconds = 30;

} // namespace

PerformerLink::PerformerLink(const ProducerOptions& options, Events events)
    : options_(options), events_(std::move(events)) {
    if (!options.relay) listener_.emplace(options.listen);
    const bool wantsUdp =
        options.relay && (options.relay->transport == ZV_XT_AUTO || options.relay->transport == ZV_XT_UDP);
    zv_tr_init(transport_, {}, {});
    zv_sealc_init(sealing_, SealRole::producer, options.roomKey ? &*options.roomKey : nullptr, options.log);
    zv_sealc_attach_tr(sealing_, transport_);
    zv_sealc_hyb(sealing_, wantsUdp);
    zv_xu_init(udp_, wantsUdp, address(), options.log, "продюсер");
}

PerformerLink::~PerformerLink() {
    events_.down = [] {};
    close();
    zv_xu_free(udp_);
}

void PerformerLink::step(bool reachable, bool rolling) {
    const Ticks now = zv_now();
    if (!reachable) {
        if (listener_ && phase_ == Phase::unconnected) connect(now);
        return close();
    }
    udp_.stopped = !rolling;
    switch (phase_) {
    case Phase::unconnected: return connect(now);
    case Phase::connecting: return greetRelay(now);
    case Phase::waitingOnRelay: return waitOnRelay(now);
    case Phase::handshake: return shakeHands(now);
    case Phase::linked: return carryFrames(now);
    }
}

void PerformerLink::connect(Ticks now) {
    if (listener_) {
        if (listener_->accept(connection_)) onPeerReached(now);
        return;
    }
    if (now < nextAttempt_) return;
    nextAttempt_ = now + ticksFromSeconds(kRetrySeconds);
    const ProducerRelay& relay = *options_.relay;
    const zv_tls_opt tls{.on = relay.transport != ZV_XT_TCP_PLAIN, .ca_path = relay.caFile};
    zv_xu_relay(udp_, relay.address);
    if (zv_xc_connect_tr(ZV_NET_NW, relay.address, connection_, &tls, relay.transport) >= 0) phase_ = Phase::connecting;
}

void PerformerLink::greetRelay(Ticks now) {
    zv_conn_outcome outcome;
    const int result = zv_xc_connect_step(connection_, now, &outcome, kConnectLimitSeconds);
    if (result < 0) close();
    if (result <= 0) return;
    zv_xu_hello(udp_, connection_.tx, options_.relay->token, kProducerRole, options_.relay->via);
    phase_ = Phase::waitingOnRelay;
}

void PerformerLink::waitOnRelay(Ticks now) {
    const bool broke = zv_xc_pump(connection_, 0) < 0;
    std::string refusal;
    const int answer = zv_xu_ok(udp_, connection_, refusal);
    if (answer == kRelayPaired) return onPeerReached(now);
    if (answer != kRelayPending || broke) close();
}

void PerformerLink::onPeerReached(Ticks now) {
    zv_net_mark(connection_, now);
    if (!sealing_.on) return comeUp(now);
    zv_sealc_begin(sealing_, connection_, now);
    phase_ = Phase::handshake;
}

void PerformerLink::shakeHands(Ticks now) {
    const bool broke = zv_xc_pump(connection_, 0) < 0;
    std::string failure;
    const int result = zv_sealc_step(sealing_, connection_, now, failure);
    if (result > 0) return comeUp(now);
    if (result < 0 || broke) close();
}

void PerformerLink::comeUp(Ticks now) {
    zv_tr_up(transport_, connection_.tx, kSinkLimitBytes);
    zv_xc_attach_tr(connection_, &transport_);
    if (options_.relay) zv_xu_up(udp_, connection_, transport_, now);
    phase_ = Phase::linked;
    events_.up();
}

void PerformerLink::carryFrames(Ticks now) {
    zv_tr_flush(transport_, now);
    const bool broke = zv_xc_pump(connection_, 0) < 0;
    zv_xu_step(udp_, now);

    zv_frame frame;
    std::size_t length = 0;
    int found = 0;
    while ((found = zv_net_next(connection_, frame, length)) == 1) {
        deliver(frame, now);
        zv_buf_consume(connection_.rx, length);
    }
    while (zv_xu_next(udp_, connection_, frame, length) == 1) {
        deliver(frame, now);
        zv_xu_consume(connection_, length);
    }
    const bool silent = zv_net_ux_idle_s(connection_, zv_xu_last_rx(udp_), zv_now()) > kSilenceLimitSeconds;
    if (broke || found < 0 || silent) close();
}

void PerformerLink::deliver(const zv_frame& frame, Ticks now) {
    if (zv_xu_alive_rx(udp_, frame.type, frame.payload, now)) return;
    if (frame.type != FrameType::koData && frame.type != FrameType::koAck) return events_.frame(frame);

    zv_tr_ks_rx(transport_, frame.type, frame.payload, now);
    zv_frame inner;
    for (std::size_t length = 0; zv_tr_ks_next(transport_, inner, length) == 1; zv_tr_ks_consume(transport_, length)) {
        events_.frame(inner);
    }
}

void PerformerLink::close() {
    if (phase_ == Phase::unconnected) return;
    zv_xu_down(udp_, zv_now());
    if (phase_ != Phase::connecting) zv_xc_pump(connection_, 0);
    zv_xc_close(connection_);
    zv_tr_down(transport_);
    zv_sealc_end(sealing_);
    if (std::exchange(phase_, Phase::unconnected) == Phase::linked) events_.down();
}

void PerformerLink::send(TrafficClass trafficClass, ByteView frame, Ticks deadline) {
    zv_tr_send(transport_, trafficClass, frame, deadline, zv_now());
}

void PerformerLink::sendRaw(ByteView bytes) {
    if (phase_ == Phase::linked) zv_buf_put(connection_.tx, bytes);
}

} // namespace zv::standin
