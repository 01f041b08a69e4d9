// The controller's life: asking for a ticket, bringing the leg up and taking it down.

#include "engine/udp/udp_controller.h"

#include "engine/link/network_fingerprint.h"
#include "engine/link/sockets.h"
#include "engine/link/target.h"
#include "engine/udp/controller_parts.h"
#include "engine/util/cycle_code.h"
#include "engine/util/format.h"
#include "os/clock.h"

#include <cerrno>
#include <cinttypes>

namespace zv {

using namespace udp_controller;

namespace {

constexpr std::string_view kTicketCaps = "udp1";
constexpr double kCapsRefusalSeconds = 600;
constexpr double kTicketWaitMs = 300;
constexpr std::uint16_t kHttpsPort = 443;
constexpr double kRelayLimitPercent = 90;

std::string host_of(std::string_view relay) {
    std::string_view host = hostOfTarget(relay);
    if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
    return std::string(host);
}

/// The ticket line is a write of its own, and may arrive a moment after the OK.
bool awaitsTicketLine(zv_xu& xu, const zv_buf& in) {
    if (asText(in.unread()) != kRelayOkLine) return false;
    const Ticks now = zv_now();
    if (xu.lone_ok_at == 0) xu.lone_ok_at = now;
    return ticksToMs(now - xu.lone_ok_at) < kTicketWaitMs;
}

const char* whyNoTicket(const zv_xu& xu) {
    if (xu.caps_refused_at != 0) return " (релей без caps=)";
    return xu.ticket.bad ? " (строка билета не по формату)" : " (релей без -udp?)";
}

std::optional<std::string> relayAddress(const zv_xu& xu, const zv_xc& xc) {
    if (auto peer = zv_xc_peer_ip4(xc)) return peer;
    const auto resolved = zv_net_resolve4(xu.relay_host);
    return resolved ? std::optional(dottedText(*resolved)) : std::nullopt;
}

/// Connecting a UDP socket sends nothing, but makes the system choose the source address.
std::string localAddressToward(const std::string& relay) {
    const os::FileDescriptor socket = openUdpSocket();
    const sockaddr_in remote = socketAddress(parseDotted(relay).value_or(in_addr{}), kHttpsPort);
    const auto local = startConnect(socket.get(), remote) == 0 ? localAddressOf(socket.get()) : std::nullopt;
    return local ? dottedText(local->sin_addr) : "?";
}

std::string net_key(const std::string& relay) {
    const std::string network = zv_netfp();
    return (relay + "|" + (network == "none" ? localAddressToward(relay) : network))
        .substr(0, VerdictMemory::kMaxKeyBytes);
}

bool startLeg(zv_xu& xu, zv_xu::Run& run, const std::string& relay, Ticks now) {
    zv_udp& leg = run.leg;
    if (zv_udp_open(leg) < 0) {
        say(xu, "сокет не открылся (%s) — сессия по TCP+TLS", errnoText(errno).c_str());
        return false;
    }
    if (zv_udp_ticket(leg, relay, xu.ticket, now) < 0 || zv_udp_attach(leg, *run.tr, run.xc->tx, run.xc->rx_dg) < 0) {
        say(xu, "билет / стоки не встали (%d) — сессия по TCP+TLS", errno);
        return false;
    }
    zv_udp_live(leg, false, now);
    zv_udp_ladder(leg, true);
    say(xu, "предел релея %u кбит/с (%s), темп не выше %.0f %%", zv_udp_relay(leg, xu.ticket.kbps),
        xu.ticket.kbps != 0 ? "из билета" : "нет в билете — по умолчанию", kRelayLimitPercent);
    return true;
}

void startPolicy(zv_xu& xu, zv_xu::Run& run, const std::string& relay, Ticks now) {
    run.networkKey = net_key(relay);
    zv_hyb_init(run.policy, now);
    zv_hyb_policy(run.policy, xu.verdicts.stepOf(run.networkKey, wallSeconds()));
    run.policy.stopped = xu.stopped;

    if (run.policy.tcp_to_end) {
        say(xu, "узел %s из этой сети (%s) глушил UDP и после %d возвратов — живое на TCP до конца соединения",
            xu.relay_host.c_str(), run.networkKey.c_str(), zv_hyb::kFinalStep - 1);
    } else if (run.policy.retry) {
        say(xu,
            "узел %s из этой сети (%s) уже глушил UDP после старта — живое на TCP; назад на UDP — на ближайшем Stop по ряду %d проб (в Play / Rec путь не меняется; ступень %d — умрёт вскоре, откат с удвоением; R872)",
            xu.relay_host.c_str(), run.networkKey.c_str(), zv_hyb::kRetryProbes, run.policy.step);
    }
}

bool startRun(zv_xu& xu, zv_xc& xc, zv_tr& tr, Ticks now) {
    const auto relay = relayAddress(xu, xc);
    if (!relay) {
        say(xu, "IPv4 релея «%s» не узнал — сессия по TCP+TLS", xu.relay_host.c_str());
        return false;
    }
    auto run = std::make_unique<zv_xu::Run>();
    run->xc = &xc;
    run->tr = &tr;
    run->tcpReceivedAt = xc.t_rx;
    if (!startLeg(xu, *run, *relay, now)) return false;
    startPolicy(xu, *run, *relay, now);

    watchLeg(*run);
    run->ready.watch(kAddressNotices, xu.addresses.descriptor());
    xu.run = std::move(run);
    xu.addresses.drain(); // The new socket is younger than any change so far.
    ++xu.counters.connections;
    say(xu, "билет релея — портов %d, срок %u с; гонка портов к %s начата, живое пока на TCP",
        static_cast<int>(xu.ticket.ports.size()), xu.ticket.lifetime_s, relay->c_str());
    return true;
}

void logLiveness(const zv_xu& xu) {
    const zv_hyb& policy = xu.run->policy;
    zv_logf(xu.log,
            "UDP (%s) R872: провалов эфира (UDP и TCP до пира молчали) %" PRIu64 "; вопросов TCP %" PRIu64
            ", ответов %" PRIu64 " (пир %s), rtt вопроса макс %.0f мс; минус вне сети (путь отстал > J) раз %u, "
            "всего %.1f с, отставание макс %.0f мс",
            xu.tag.c_str(), policy.counters.airFailures, policy.counters.questionsSent, policy.counters.answersReceived,
            policy.liveness.peerAnswers ? "отвечает" : "без эха — прежние правила", policy.counters.largestRttMs,
            xu.hold.count, xu.hold.totalSeconds, xu.hold.largestLagMs);
}

void logConnection(const zv_xu& xu, unsigned lostAtClose) {
    const zv_udp::Counters& leg = xu.run->leg.counters;
    const zv_hyb& policy = xu.run->policy;
    const zv_hyb::Counters& moves = policy.counters;
    zv_logf(xu.log,
            "UDP (%s) итог соединения: пакетов отпр. %" PRIu64 " / прин. %" PRIu64 ", DATA прин. %" PRIu64
            ", отвергнуто %" PRIu64 ", чужих %" PRIu64 "; гонок %" PRIu64 " (без ответа %" PRIu64
            "), смен адреса %" PRIu64 ", Ч %" PRIu64 "; живое → UDP %" PRIu64 ", → TCP %" PRIu64 "; проб %" PRIu64
            " (с ответом %" PRIu64 "), «TCP жив» %" PRIu64 "; к досылке при закрытии %u; "
            "наибольший промежуток приёма на UDP %.0f мс; R775: ступень %d%s, откатов %" PRIu64
            ", фоновых проб %" PRIu64,
            xu.tag.c_str(), leg.sent, leg.received, leg.data, leg.rejected, leg.foreign, leg.races, leg.racesFailed,
            leg.rebinds, leg.keepalives, moves.toUdp, moves.toTcp, moves.probes, moves.probesAnswered,
            moves.tcpAliveQuestions, lostAtClose, xu.run->largestGapMs, policy.step,
            policy.tcp_to_end ? " (TCP до конца)" : "", moves.rollbacks, moves.backgroundProbes);
}

} // namespace

void udp_controller::say(const zv_xu& xu, const char* format, ...) {
    std::va_list values;
    va_start(values, format);
    zv_logf(xu.log, "UDP (%s): %s", xu.tag.c_str(), vformatted(format, values).c_str());
    va_end(values);
}

void udp_controller::alive(zv_xu& xu, std::uint32_t echo, Ticks now) {
    std::array<std::uint8_t, zv_hyb::kAliveFrameBytes> frame;
    const std::size_t length = zv_hyb_alive_enc(xu.run->policy, frame, echo, now);
    zv_tr_send(*xu.run->tr, kClassControl, ByteView(frame).first(length), 0, now);
}

double udp_controller::endHold(zv_xu& xu, Ticks now) {
    const Ticks held = ticksSince(xu.hold.since, now);
    xu.hold.totalSeconds += ticksToSeconds(held);
    xu.hold.holding = xu.run->tr->hold_live = false;
    return ticksToMs(held);
}

std::int64_t udp_controller::wallSeconds() {
    return static_cast<std::int64_t>(os::unixSeconds());
}

void zv_xu_init(zv_xu& xu, bool enabled, std::string_view relay, zv_log* log, std::string_view tag) {
    xu = {.enabled = enabled, .log = log, .tag = std::string(tag)};
    if (!enabled) return;
    xu.relay_host = host_of(relay);
    xu.drill = FaultDrill::fromEnvironment();
    xu.verdicts.load(VerdictMemory::configuredPath(), wallSeconds());
    if (xu.verdicts.size() > 0) say(xu, "вердиктов «UDP режется» из файла (за сутки): %d", xu.verdicts.size());
    say(xu, "транспорт udp — К/О по TCP+TLS, живое своим UDP по билету релея (Zuvura, R667)%s",
        xu.addresses.open() ? "" : "; PF_ROUTE нет — смену адреса не вижу");
}

void zv_xu_relay(zv_xu& xu, std::string_view relay) {
    if (!xu.enabled) return;
    xu.relay_host = host_of(relay);
    xu.caps_refused_at = 0;
}

void zv_xu_hello(zv_xu& xu, zv_buf& out, std::string_view token, char side, std::string_view via) {
    if (ticksToSeconds(ticksSince(xu.caps_refused_at, zv_now())) > kCapsRefusalSeconds) xu.caps_refused_at = 0;
    xu.lone_ok_at = 0;
    zv_relay_hello_caps(out, token, side, via, xu.enabled && xu.caps_refused_at == 0 ? kTicketCaps : "");
}

int zv_xu_ok(zv_xu& xu, zv_xc& xc, std::string& error) {
    if (!xu.enabled) return zv_relay_ok(xc.rx, error);
    wipeTicket(xu.ticket);
    const bool asked = xu.caps_refused_at == 0;
    if (asked && awaitsTicketLine(xu, xc.rx)) return kRelayPending;

    const int result = asked ? zv_relay_ok_tk(xc.rx, error, xu.ticket) : zv_relay_ok(xc.rx, error);
    if (asked && zv_relay_caps_refused(result, error)) {
        xu.caps_refused_at = zv_now();
        ++xu.counters.capsRefusals;
        say(xu, "релей отказал на caps=udp1 (ERR proto — старый релей) — переподключаюсь без caps=, сессия по TCP+TLS");
    } else if (xu.ticket.ok) {
        ++xu.counters.tickets;
    } else if (result == kRelayPaired) {
        ++xu.counters.noTicket;
        say(xu, "билета нет%s — сессия по TCP+TLS", whyNoTicket(xu));
    }
    return result;
}

int zv_xu_up(zv_xu& xu, zv_xc& xc, zv_tr& tr, Ticks now) {
    if (!xu.enabled || !xu.ticket.ok || xu.run || zv_xc_kind(xc) == ConnectionKind::quic) return -1;
    const bool started = startRun(xu, xc, tr, now);
    wipeTicket(xu.ticket);
    return started ? 0 : -1;
}

ZV_SESSION_ROUND_CODE bool zv_xu_alive_rx(zv_xu& xu, FrameType type, ByteView payload, Ticks now) {
    if (type != FrameType::alive) return false;
    if (const std::uint32_t question = xu.run ? zv_hyb_alive_rx(xu.run->policy, payload, now) : 0)
        alive(xu, question, now);
    return true;
}

ZV_SESSION_ROUND_CODE int zv_xu_next(zv_xu& xu, zv_xc& xc, zv_frame& frame, std::size_t& length) {
    // On a sealed link nothing may reach the session without having been opened.
    if (!xu.enabled || xc.rx_hook || zv_xc_kind(xc) == ConnectionKind::quic) return 0;
    return zv_parse(xc.rx_dg.unread(), frame, length) == 1 ? 1 : 0;
}

void zv_xu_consume(zv_xc& xc, std::size_t length) {
    zv_buf_consume(xc.rx_dg, length);
}

bool zv_xu_live_pending(const zv_xu& xu) {
    if (!xu.run || !xu.run->leg.live) return false;
    return !xu.run->leg.sink.empty() || xu.run->leg.queue.inFlight > 0;
}

std::uint64_t zv_xu_acknowledged(const zv_xu& xu) {
    return xu.run ? xu.run->leg.queue.counters.acknowledged : 0;
}

void zv_xu_down(zv_xu& xu, Ticks now) {
    wipeTicket(xu.ticket);
    if (!xu.run) return;
    if (xu.hold.holding) endHold(xu, now);
    logLiveness(xu);
    const unsigned lost = zv_udp_close(xu.run->leg, now);
    zv_tr_unsink(*xu.run->tr, nullptr);
    logConnection(xu, lost);
    zv_buf_free(xu.run->xc->rx_dg);
    xu.run.reset();
}

void zv_xu_report(const zv_xu& xu) {
    if (!xu.enabled) return;
    const zv_xu::Counters& counters = xu.counters;
    zv_logf(
        xu.log,
        "ИТОГ UDP (%s, R667): соединений с UDP %u, билетов %u, без билета %u, отказов caps= %u; живое → UDP %u, → TCP %u; смен адреса %u; застоев TCP «нужен новый TCP» %u; R775: откатов %u, пар «узел + сеть» глушат UDP %d",
        xu.tag.c_str(), counters.connections, counters.tickets, counters.noTicket, counters.capsRefusals,
        counters.toUdp, counters.toTcp, counters.rebinds, counters.koStarts, counters.rollbacks, xu.verdicts.size());
}

void zv_xu_free(zv_xu& xu) {
    if (xu.run) {
        xu.run->tr->ladder = nullptr;
        zv_tr_unsink(*xu.run->tr, nullptr);
    }
    wipeTicket(xu.ticket);
    xu = {};
}

bool zv_xu_is_up(const zv_xu& xu) {
    return xu.run != nullptr;
}

ZV_SESSION_ROUND_CODE bool zv_xu_is_live(const zv_xu& xu) {
    return xu.run && xu.run->leg.live;
}

ZV_SESSION_ROUND_CODE Ticks zv_xu_last_rx(const zv_xu& xu) {
    return xu.run ? xu.run->leg.lastReceive : 0;
}

} // namespace zv
