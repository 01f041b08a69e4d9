// How a session's link comes up: connecting, the relay's pairing, and the sealing handshake.

#include "engine/session/engine_record.h"
#include "engine/session/network/retry.h"
#include "engine/session/network/session_link.h"
#include "engine/util/cycle_code.h"

#include <utility>

namespace zv::network {
namespace {

constexpr char kPerformerRole = 'B';
constexpr const char* kWaitingState = "wait";

} // namespace

ZV_SESSION_ROUND_CODE void SessionLink::advance(Ticks now) {
    switch (phase_) {
    case Phase::unconnected:
        // Before the card's first cycle no backing track could be anchored.
        if (perf_.take.ioCycles > 0 && dialer_.startIfDue(connection_, now)) phase_ = Phase::connecting;
        break;
    case Phase::connecting:
        switch (dialer_.advance(connection_, now)) {
        case Dialer::Progress::pending: break;
        case Dialer::Progress::connected: onConnected(now); break;
        case Dialer::Progress::failed: phase_ = Phase::unconnected; break;
        }
        break;
    case Phase::waitingOnRelay: waitOnRelay(now); break;
    case Phase::handshake: shakeHands(now); break;
    case Phase::linked: break;
    }
}

void SessionLink::onConnected(Ticks now) {
    if (!order_.token) return onPeerReached(now);

    const char* address = order_.destination.address.c_str();
    zv_xu_hello(udp_, connection_.tx, *order_.token, kPerformerRole, order_.destination.node);
    if (std::exchange(relayState_, kWaitingState) != kWaitingState) {
        const bool quic = zv_xc_kind(connection_) == ConnectionKind::quic;
        zv_logf(log_, "релей %s: подключился (%s), жду продюсера (пару)", address,
                quic ? "QUIC, TLS 1.3" : zv_nwc_tls_desc(connection_).c_str());
    }
    zv_logf(log_, "релей %s: транспорт: %s; готов за %.0f мс", address, connection_.desc.c_str(),
            zv_xc_setup_ms(connection_, now));
    waitingSince_ = now;
    phase_ = Phase::waitingOnRelay;
}

void SessionLink::waitOnRelay(Ticks now) {
    const bool broke = zv_xc_pump(connection_, 0) < 0;
    std::string refusal;
    const int answer = zv_xu_ok(udp_, connection_, refusal);
    if (answer == kRelayRefused) return giveUpOnRelay(refusal, true, now);
    if (answer == kRelayNotProtocol) return giveUpOnRelay("ответ не по протоколу релея", false, now);

    if (answer == kRelayPaired) {
        const char* address = order_.destination.address.c_str();
        zv_net_mark(connection_, now);
        relayState_.clear();
        zv_logf(log_, "релей %s: пара собрана — соединение с продюсером через релей", address);
        zv_logf(log_, "релей %s: транспорт: %s; установлено за %.0f мс (от начала попытки до OK релея)", address,
                connection_.desc.c_str(), zv_xc_setup_ms(connection_, now));
        return onPeerReached(now);
    }

    const double limitSeconds = engine_.config.relay_wait_s;
    if (broke) return giveUpOnRelay("релей закрыл соединение", false, now);
    if (zv_xc_alive(connection_) == 0)
        return giveUpOnRelay("соединение ожидания не живо (сеть сменилась?)", false, now);
    if (limitSeconds > 0 && ticksToSeconds(now - waitingSince_) >= limitSeconds)
        giveUpOnRelay("нет пары за срок", false, now);
}

void SessionLink::giveUpOnRelay(const std::string& reason, bool refused, Ticks now) {
    if (std::exchange(relayState_, reason) != reason) {
        zv_logf(log_, "релей %s: %s%s — переподключаюсь", order_.destination.address.c_str(), refused ? "отказ " : "",
                reason.c_str());
    }
    close(reason.c_str(), now);
    dialer_.retryAfter(refused && (reason == "token" || reason == "tls") ? kSlowRetrySeconds : kRetrySeconds, now);
}

void SessionLink::onPeerReached(Ticks now) {
    if (!sealing_.on) return handToCore(now);
    zv_sealc_begin(sealing_, connection_, now);
    phase_ = Phase::handshake;
}

void SessionLink::shakeHands(Ticks now) {
    const bool broke = zv_xc_pump(connection_, 0) < 0;
    std::string failure;
    const int result = zv_sealc_step(sealing_, connection_, now, failure);
    if (result > 0) {
        handshakeFailure_.clear();
        zv_xc_pump(connection_, 0);
        return handToCore(now);
    }
    if (result == 0 && !broke) return;

    // A peer with another key hangs up as soon as it knows; our own verdict says more than the break does.
    if (result == 0) failure = "соединение закрылось во время рукопожатия шифрования";
    if (std::exchange(handshakeFailure_, failure) != failure) {
        zv_logf(log_, "шифрование: соединения с продюсером нет — %s", failure.c_str());
    }
    const bool wrongKey = result < 0 && sealing_.last_failure == kSealNotAuthentic;
    close(failure.c_str(), now);
    dialer_.retryAfter(wrongKey ? kSlowRetrySeconds : kRetrySeconds, now);
}

void SessionLink::handToCore(Ticks now) {
    core::ProducerLink& link = perf_.link;
    link.extraCaps = engine_.audio.conversionCaps() | (rates_.refused() != 0 ? ZV_CAP_RATE_MISS : 0);
    link.diagnostics.tcp_hook = [this](zv_tcpinfo& info) { return zv_xc_tcpinfo(connection_, info); };
    zv_perf_connected_q(perf_, connection_.tx, kSinkLimitBytes, now);
    zv_xc_attach_tr(connection_, &link.transport);
    if (order_.token) zv_xu_up(udp_, connection_, link.transport, now);
    phase_ = Phase::linked;
}

} // namespace zv::network
