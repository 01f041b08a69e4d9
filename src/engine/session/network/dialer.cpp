#include "engine/session/network/dialer.h"

#include "engine/link/connect.h"
#include "engine/link/restricted_region.h"
#include "engine/session/network/retry.h"

#include <cerrno>
#include <utility>

namespace zv::network {
namespace {

constexpr int kLocalNetworkDeniedCode = 7;
/// In a `zv_conn_outcome`: the stack named no reason of its own.
constexpr int kNoPathReason = -1;

const char* stackText(int mode) {
    if (mode == ZV_NET_NW) return "только Network.framework (--net nw)";
    if (mode == ZV_NET_BSD) return "только BSD connect (--net bsd)";
    return "Network.framework (nw_connection), запасной путь — BSD (--net auto)";
}

const char* tlsText(const zv_tls_opt& tls) {
    if (!tls.on) return "ОТКРЫТЫЙ TCP (relay_plain)";
    return tls.ru ? "TLS 1.2 (Network.framework), сертификат по имени узла"
                  : "TLS 1.3 (Network.framework), сертификат по имени узла";
}

} // namespace

Dialer::Dialer(const zv_pc_cfg& config, const SessionOrder& order, const std::atomic<bool>& lanDenied)
    : config_(config), order_(order), lanDenied_(lanDenied), log_(config.log) {
    zv_np_init(stacks_, usesTls() ? ZV_NET_NW : config.net);
    zv_ln_watch_init(localNetwork_, zv_ln_watch::kDefaultIntervalSeconds);
}

bool Dialer::usesTls() const {
    return order_.token && order_.transportKind != ZV_XT_TCP_PLAIN;
}

zv_tls_opt Dialer::tlsSettings() const {
    return {.on = usesTls(), .ca_path = order_.caPath, .ru = order_.destination.restricted};
}

void Dialer::retryAfter(std::optional<double> seconds, Ticks now) {
    nextAttempt_ = seconds ? std::optional(now + ticksFromSeconds(*seconds)) : std::nullopt;
}

bool Dialer::startIfDue(zv_xc& connection, Ticks now) {
    if (!nextAttempt_ || now < *nextAttempt_ || mustWaitForRestrictedRegion(now)) return false;
    retryAfter(kRetrySeconds, now);
    const int error = connect(connection);
    if (error != 0) noteFailure({.err = error, .reason = kNoPathReason}, now);
    return error == 0;
}

bool Dialer::mustWaitForRestrictedRegion(Ticks now) {
    const Destination& relay = order_.destination;
    const double seconds = usesTls() && relay.restricted ? zv_tls_ru_wait(relay.address, now) : 0;
    if (seconds <= 0) return false;
    zv_logf(log_, "релей %s (узел в РФ): уже %d подключений TLS за %.0f с — следующее через %.1f с (R267, ТСПУ)",
            relay.address.c_str(), kRestrictedConnects, kRestrictedWindowSeconds, seconds);
    retryAfter(seconds, now + 1);
    return true;
}

int Dialer::connect(zv_xc& connection) {
    if (lanDenied_) return EHOSTUNREACH;
    const zv_tls_opt tls = tlsSettings();
    const std::string& address = order_.destination.address;
    const int result = order_.token ? zv_xc_connect_tr(stacks_.current, address, connection, &tls, order_.transportKind)
                                    : zv_xc_connect_tls(stacks_.current, address, connection, &tls);
    if (result >= 0) return 0;
    return errno != 0 ? errno : EIO;
}

Dialer::Progress Dialer::advance(zv_xc& connection, Ticks now) {
    zv_conn_outcome outcome;
    const int result = zv_xc_connect_step(connection, now, &outcome, config_.conn_to_s);
    if (result == 0) return Progress::pending;
    if (result < 0) {
        noteFailure(outcome, now);
        return Progress::failed;
    }
    noteSuccess(connection);
    return Progress::connected;
}

void Dialer::noteFailure(const zv_conn_outcome& outcome, Ticks now) {
    const std::string& address = order_.destination.address;
    zv_np_result(stacks_, false);
    zv_net_conn_fail(log_, address, outcome.err, failures_);

    const double seconds = ticksToSeconds(now);
    const auto probe = [this] { return probeLocalNetwork(); };
    const bool denied =
        outcome.reason == kNoPathReason
            ? zv_ln_watch_fail(localNetwork_, log_, address, outcome.err, probe, seconds, config_.lan_wait_s)
            : zv_ln_watch_nw(localNetwork_, log_, address, outcome.err, outcome.reason, outcome.text, seconds,
                             config_.lan_wait_s);
    if (!denied || std::exchange(denialReported_, true)) return;
    zv_logf(log_,
            "R669: нет доступа к локальной сети (код %d) — ядро не кончается: сессия без связи, карта, свой монитор "
            "и эффекты идут; сеть вернётся — обычное переподключение",
            kLocalNetworkDeniedCode);
}

LanCheck Dialer::probeLocalNetwork() const {
    if (lanDenied_) return {LanOutcome::denied, "ТЕСТ R669: причина пути local_network_denied"};
    return checkLanTarget(order_.destination.address);
}

void Dialer::noteSuccess(const zv_xc& connection) {
    const int stack = stacks_.current;
    zv_np_result(stacks_, true);
    zv_net_conn_ok(log_, order_.destination.address, failures_);
    zv_ln_watch_ok(localNetwork_, log_);
    if (std::exchange(denialReported_, false)) zv_logf(log_, "R669: сеть вернулась — сессия переподключается");

    if (std::exchange(lastStack_, stack) != stack && zv_xc_kind(connection) != ConnectionKind::quic) {
        zv_logf(log_, "соединился через %s%s", zv_net_path_name(stack),
                stack == ZV_NET_BSD && stacks_.mode == ZV_NET_AUTO ? " (запасной путь)" : "");
    }
    zv_net_log_vo(log_, connection,
                  stack == ZV_NET_BSD ? "SO_NET_SERVICE_TYPE = NET_SERVICE_TYPE_VO, getsockopt = 4"
                                      : "nw_service_class_interactive_voice, параметры соединения подтверждают");
}

void Dialer::logSettings() const {
    if (order_.token) {
        const zv_tls_opt tls = tlsSettings();
        const bool ownRoot = tls.on && !tls.ca_path.empty();
        zv_logf(log_, "релей: %s%s%s%s; транспорт %s%s", tlsText(tls), zv_tls_ru_desc(&tls),
                ownRoot ? " — ТЕСТОВЫЙ корень " : "", ownRoot ? tls.ca_path.c_str() : "",
                zv_xt_name(order_.transportKind),
                order_.transportKind == ZV_XT_AUTO ? " (= Zuvura: UDP ‖ TCP+TLS)" : "");
    }
    zv_logf(log_, "сеть исполнителя: %s", stackText(stacks_.mode));
}

void Dialer::logSummary() const {
    if (!usesTls()) return;
    const zv_xt_counts counts = zv_xt_get();
    zv_logf(log_,
            "ИТОГ транспорта (R164): режим %s; попыток auto (QUIC ‖ TCP+TLS) %u, из них на запасной TCP+TLS %u; "
            "соединений QUIC %u",
            zv_xt_name(order_.transportKind), counts.auto_attempts, counts.auto_fallbacks, counts.quic_ready);
}

} // namespace zv::network
