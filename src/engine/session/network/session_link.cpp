// The life of a session's link: its rounds, the frames that it carries, and its ends.

#include "engine/session/network/session_link.h"

#include "engine/link/connect.h"
#include "engine/session/engine_record.h"
#include "engine/session/network/retry.h"
#include "engine/util/cycle_code.h"

#include <utility>

namespace zv::network {
namespace {

constexpr int kRoundWaitMs = 2;
constexpr double kByeDrainSeconds = 0.3;
constexpr int kByeDrainStepMs = 5;
constexpr double kByeLingerSeconds = 1;
/// The take's last datagrams may keep the BYE back for as long as the leg gets some of them through: it is given up
/// as dead once it has had none acknowledged for this long. Each of them has its deadline, so the wait is bounded.
constexpr double kLastDatagramsQuietSeconds = 1;

constexpr const char* kBroken = "TCP разорван";
constexpr const char* kTimedOut = "молчание соединения (таймаут)";
constexpr const char* kClosedByProtocol = "закрыто по протоколу";

std::string destinationText(const Destination& destination) {
    return destination.address + (destination.node.empty() ? "" : " via=") + destination.node;
}

} // namespace

SessionLink::SessionLink(zv_pc& engine, SessionOrder order)
    : engine_(engine),
      perf_(*engine.perf),
      log_(engine.config.log),
      order_(std::move(order)),
      dialer_(engine.config, order_, engine.lanDenied),
      rates_(engine.audio.card(), log_) {
    zv_sealc_init(sealing_, SealRole::performer, order_.roomKey.get(), log_);
    order_.roomKey.reset();
    zv_sealc_attach_tr(sealing_, perf_.link.transport);
    if (sealing_.on) {
        zv_logf(log_,
                "шифрование: ВКЛЮЧЕНО (ключ комнаты получен) — без рукопожатия с тем же ключом соединения не будет");
    }

    const bool wantsUdp =
        dialer_.usesTls() && (order_.transportKind == ZV_XT_AUTO || order_.transportKind == ZV_XT_UDP);
    zv_xu_init(udp_, wantsUdp, order_.destination.address, log_, "исполнитель");
    zv_sealc_hyb(sealing_, wantsUdp);
    zv_quic_set_log(log_);
    dialer_.logSettings();
}

ZV_SESSION_ROUND_CODE void SessionLink::step(Ticks now) {
    if (engine_.lanDenied && phase_ != Phase::unconnected) {
        close("сеть пропала (ТЕСТ R669)", now);
        dialer_.retryAfter(0, now);
    }
    if (auto destination = engine_.desk.takeMove(order_.generation)) moveTo(std::move(*destination), now);
    advance(now);
    if (zv_sealc_poll(sealing_, now)) {
        zv_logf(log_, "шифрование: кадр не запечатался — закрываю соединение (открытым не шлю)");
        perf_.link.mustClose = true;
    }
    if (phase_ == Phase::linked) return carryFrames();
    zv_sleep_ms(kRoundWaitMs);
    zv_perf_poll(perf_, zv_now());
}

ZV_SESSION_ROUND_CODE void SessionLink::carryFrames() {
    const bool broke = zv_xc_pump(connection_, kRoundWaitMs) < 0;
    const Ticks now = zv_now();
    udp_.stopped = !zv_perf_rolling(perf_);
    zv_xu_step(udp_, now);

    // What arrived before a break still counts: it may be the producer's REJECT or BYE.
    Fault fault = receiveFrames(now);
    if (!fault) fault = broke ? kBroken : watchForStall(now);
    zv_perf_poll(perf_, now);

    if (perf_.link.welcomed) rates_.onSessionOpened();
    if (fault || perf_.link.mustClose) {
        close(fault.value_or(kClosedByProtocol), now);
        scheduleAfterRejection(now);
    }
}

ZV_SESSION_ROUND_CODE SessionLink::Fault SessionLink::receiveFrames(Ticks now) {
    zv_frame frame;
    std::size_t length = 0;
    int found = 0;
    while ((found = zv_net_next(connection_, frame, length)) == 1) {
        const bool keepOpen = deliver(frame, now);
        zv_buf_consume(connection_.rx, length);
        if (!keepOpen) return kClosedByProtocol;
    }
    if (found < 0) {
        zv_logf(log_, "порча потока от A — рву соединение");
        return kBroken;
    }
    while (zv_xu_next(udp_, connection_, frame, length) == 1) {
        const bool keepOpen = deliver(frame, now);
        zv_xu_consume(connection_, length);
        if (!keepOpen) return kClosedByProtocol;
    }
    return std::nullopt;
}

bool SessionLink::deliver(const zv_frame& frame, Ticks now) {
    engine_.board.countReceived(kFrameHeaderBytes + frame.payload.size());
    return zv_xu_alive_rx(udp_, frame.type, frame.payload, now) || zv_perf_msg(perf_, now, frame) >= 0;
}

ZV_SESSION_ROUND_CODE SessionLink::Fault SessionLink::watchForStall(Ticks now) {
    const int alive = zv_xc_alive(connection_);
    const bool udpLive = zv_xu_is_live(udp_);
    const double limitSeconds = zv_net_ux_limit(udpLive, engine_.config.net_to_s);
    const double silentSeconds = zv_net_ux_idle_s(connection_, zv_xu_last_rx(udp_), now);

    switch (zv_net_watch_px(stall_, connection_, udpLive, zv_xu_last_rx(udp_), now, alive, engine_.config.net_to_s)) {
    case StallEvent::none: break;
    case StallEvent::began:
        zv_logf(log_,
                "застой связи с A: байтов нет %.1f с, соединение живо (транспорт %s, не подтверждено %ld байт) — "
                "держу до %.0f с, не рву",
                silentSeconds, alive == 1 ? "да" : "?", zv_xc_unacked(connection_), limitSeconds);
        break;
    case StallEvent::ended:
        zv_logf(log_,
                "застой связи с A кончился: %.1f с без байтов, соединение то же (застоев %u, самый долгий %.1f с)",
                stall_.last_s, stall_.stalls, stall_.longest_s);
        break;
    case StallEvent::giveUp:
        zv_logf(log_, "от A ни одного байта %.1f с (нет ни кадров, ни STAT) — считаю обрывом%s, переподключаюсь",
                silentSeconds, silentSeconds <= limitSeconds && alive == 0 ? " (транспорт: соединение не живо)" : "");
        return kTimedOut;
    }
    return std::nullopt;
}

void SessionLink::close(const char* reason, Ticks now) {
    zv_xu_down(udp_, now);
    if (phase_ == Phase::handshake || phase_ == Phase::linked) zv_xc_pump(connection_, 0);
    zv_xc_close(connection_);
    if (phase_ == Phase::linked) zv_perf_disconnected(perf_, now, reason);
    zv_sealc_end(sealing_);
    perf_.link.mustClose = false;
    stall_ = {};
    phase_ = Phase::unconnected;
}

void SessionLink::scheduleAfterRejection(Ticks now) {
    const core::Rejection rejection = std::exchange(perf_.link.rejection, {});
    dialer_.retryAfter(rejection.code == kRejectSampleRate ? rates_.onRateRefused(rejection.wantedRate) : kRetrySeconds,
                       now);
}

void SessionLink::moveTo(Destination destination, Ticks now) {
    zv_logf(log_, "смена узла (R168): релей %s → %s%s", destinationText(order_.destination).c_str(),
            destinationText(destination).c_str(),
            phase_ == Phase::linked ? " — пара закрыта, переподключаюсь (resume + досылка)" : " — переподключаюсь");
    close("смена узла", now);
    order_.destination = std::move(destination);
    relayState_.clear();
    zv_xu_relay(udp_, order_.destination.address);
    dialer_.retryAfter(0, now);
    engine_.desk.noteMoveCarriedOut();
}

// The BYE goes by the connection, and the producer ends the session when it comes: live frames still on the UDP leg
// would come after it, or be given up with the leg. They are the take's last blocks, captured before the leave, and
// they are waited for as long as the leg carries them, however slowly: a loaded machine may take longer than any
// fixed time over them.
void SessionLink::letLastDatagramsArrive() {
    std::uint64_t acknowledged = zv_xu_acknowledged(udp_);
    Ticks quietSince = zv_now();
    // The last round may have left its TAKE frame with the transport, where the leg does not see it yet: it is handed
    // on before the leg is asked what it still holds.
    for (Ticks now = zv_now();; now = zv_now()) {
        zv_tr_flush(perf_.link.transport, now);
        zv_xu_step(udp_, now);
        if (!zv_xu_live_pending(udp_)) return;
        if (const std::uint64_t count = zv_xu_acknowledged(udp_); count != acknowledged) {
            acknowledged = count;
            quietSince = now;
        } else if (ticksToSeconds(ticksSince(quietSince, now)) >= kLastDatagramsQuietSeconds) {
            return;
        }
        zv_sleep_ms(1);
    }
}

// The BYE ends the session at the producer, and what comes after it is not taken: frames that the transport still
// queues for want of room on the link (the take's last ones, behind a slow link) go first, within the goodbye's time.
// Those of them past their deadline are given up as any late frame, for the blackbox to send again.
void SessionLink::handOnQueuedFrames(Ticks deadline) {
    zv_tr& transport = perf_.link.transport;
    const auto queued = [&] { return transport.queued[0] + transport.queued[1] + transport.queued[2]; };
    for (Ticks now = zv_now(); now < deadline; now = zv_now()) {
        zv_tr_flush(transport, now);
        if (queued() == 0 || zv_xc_pump(connection_, kByeDrainStepMs) < 0) return;
    }
}

void SessionLink::sayBye() {
    const Ticks deadline = zv_now() + ticksFromSeconds(kByeDrainSeconds);
    handOnQueuedFrames(deadline);
    const std::size_t length = zv_enc_bye(zv_buf_reserve(connection_.tx, kFrameHeaderBytes + sizeof kByeLeaving),
                                          perf_.link.nextSeq++, kByeLeaving);
    zv_buf_commit(connection_.tx, length);
    zv_sealc_tail(sealing_, connection_.tx, length);

    while (!connection_.tx.empty() && zv_now() < deadline) {
        if (zv_xc_pump(connection_, kByeDrainStepMs) < 0) break;
    }
    zv_xc_close_wait(connection_, kByeLingerSeconds);
}

bool SessionLink::end() {
    if (phase_ == Phase::linked) letLastDatagramsArrive();
    zv_xu_down(udp_, zv_now());
    zv_xu_report(udp_);
    zv_xu_free(udp_);

    const bool wasLinked = std::exchange(phase_, Phase::unconnected) == Phase::linked;
    if (wasLinked) sayBye();
    zv_xc_close(connection_);
    zv_tr_down(perf_.link.transport);
    perf_.link.transport.seal = nullptr;
    perf_.link.diagnostics.tcp_hook = nullptr;
    perf_.link.welcomed = false;
    zv_sealc_report(sealing_);
    zv_sealc_free(sealing_);
    dialer_.logSummary();
    return wasLinked;
}

zv_link_path SessionLink::path() const {
    if (phase_ != Phase::linked) return zv_link_path::none;
    if (zv_xu_is_up(udp_)) return zv_xu_is_live(udp_) ? zv_link_path::udpLive : zv_link_path::udpStandby;
    if (zv_xc_kind(connection_) == ConnectionKind::quic) return zv_link_path::quic;
    return dialer_.usesTls() ? zv_link_path::tls : zv_link_path::tcp;
}

LinkReport SessionLink::report() const {
    return {.path = path(),
            .stalled = stall_.stalled,
            .unacknowledgedBytes = phase_ == Phase::linked ? zv_xc_unacked(connection_) : 0,
            .sealState = static_cast<zv_seal_state>(zv_sealc_shown_state(sealing_)),
            .checkCode = zv_sealc_shown_code(sealing_),
            .rateSwitching = rates_.switchingTo(),
            .rateRefused = rates_.refused()};
}

} // namespace zv::network
