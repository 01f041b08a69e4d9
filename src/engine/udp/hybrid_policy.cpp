#include "engine/udp/hybrid_policy.h"

#include <algorithm>
#include <utility>

namespace zv {
namespace {

constexpr double kMinFailMs = 400;
constexpr double kMaxFailMs = 1000;
constexpr double kFirstSeriesMs = 30000;
constexpr double kFreshArrivalMs = 500;

constexpr double kFirstQuestionMs = 2000;
constexpr double kQuestionOnTcpMs = 100;
constexpr double kQuestionInSilenceMs = 250;

constexpr double kProbeMs = 200;
constexpr double kProbeWhileStuckMs = 1000;
constexpr unsigned kProbesToReturn = 3;
constexpr double kTcpStuckOnTcpMs = 1000;
constexpr double kUdpWorksMs = 1000;

/// Also true for something that never happened.
bool notWithin(Ticks time, double ms, Ticks now) {
    return time == 0 || now >= time + ticksFromMs(ms);
}

bool within(Ticks time, double ms, Ticks now) {
    return !notWithin(time, ms, now);
}

bool tcpPendingFor(const zv_hyb& hyb, double ms, Ticks now) {
    return hyb.tcp_pending > 0 && notWithin(hyb.tcp_pending_since, ms, now);
}

unsigned askOnSchedule(zv_hyb& hyb, Ticks now) {
    zv_hyb::Liveness& liveness = hyb.liveness;
    if (!hyb.policy) return 0;
    if (liveness.firstQuestionDue) {
        liveness.firstQuestionDue = now < hyb.start + ticksFromMs(kFirstQuestionMs);
        return liveness.firstQuestionDue ? 0U : kHybridAsk;
    }
    const bool due = liveness.peerAnswers && !hyb.live_on_udp && notWithin(liveness.lastAskedAt, kQuestionOnTcpMs, now);
    return due ? kHybridAsk : 0U;
}

unsigned probe(zv_hyb& hyb, Ticks now) {
    if (std::exchange(hyb.probing, true)) hyb.answered = 0;
    hyb.last_probe = now;
    ++hyb.counters.probes;
    return kHybridPing;
}

void endSeries(zv_hyb& hyb) {
    hyb.series_start = 0;
    hyb.waiting_for_stop = false;
}

unsigned moveToUdp(zv_hyb& hyb) {
    hyb.live_on_udp = true;
    hyb.answered = 0;
    ++hyb.counters.toUdp;
    return kHybridToUdp;
}

unsigned liftVerdict(zv_hyb& hyb, Ticks now) {
    hyb.verdict = hyb.retry = hyb.probing = false;
    endSeries(hyb);
    hyb.last_return = now;
    return moveToUdp(hyb);
}

void passVerdict(zv_hyb& hyb, Ticks now) {
    if (hyb.step == 0) {
        hyb.step = 1;
    } else if (within(hyb.last_return, zv_hyb::kRelapseMs, now)) {
        hyb.step = std::min(hyb.step + 1, zv_hyb::kFinalStep);
        ++hyb.counters.rollbacks;
        hyb.events |= kHybridRollback;
    }
    if (hyb.step >= zv_hyb::kFinalStep) {
        hyb.tcp_to_end = true;
        hyb.events |= kHybridTcpToEnd;
    }
    hyb.verdict = true;
    endSeries(hyb);
    hyb.last_probe = now;
}

unsigned moveToTcp(zv_hyb& hyb, Ticks now) {
    hyb.live_on_udp = hyb.probing = false;
    hyb.answered = 0;
    hyb.silence_ms = ticksToMs(ticksSince(hyb.last_udp_ack, now));
    ++hyb.counters.toTcp;
    if (hyb.policy) passVerdict(hyb, now);
    return kHybridToTcp;
}

// Under a verdict

double backgroundProbeMs(const zv_hyb& hyb, bool tcpStuck, Ticks now) {
    if (hyb.retry && hyb.stopped) return kProbeMs;
    const bool udpMayHelp = tcpStuck && within(hyb.last_udp_ack, zv_hyb::kBackgroundProbeMs, now);
    return udpMayHelp ? kProbeWhileStuckMs : zv_hyb::kBackgroundProbeMs;
}

unsigned backgroundProbe(zv_hyb& hyb, Ticks now) {
    if (hyb.probing) {
        if (hyb.series_start != 0) hyb.events |= kHybridSeriesDropped;
        endSeries(hyb);
    }
    ++hyb.counters.backgroundProbes;
    return probe(hyb, now);
}

bool isSeriesComplete(const zv_hyb& hyb, Ticks now) {
    if (hyb.series_start == 0 || hyb.probing) return false;
    return hyb.retry ? hyb.answered >= zv_hyb::kRetryProbes : notWithin(hyb.series_start, zv_hyb_hold_ms(hyb), now);
}

unsigned pollUnderVerdict(zv_hyb& hyb, Ticks now) {
    const bool tcpStuck = tcpPendingFor(hyb, kTcpStuckOnTcpMs, now) && notWithin(hyb.tcp.last, kTcpStuckOnTcpMs, now);
    if (tcpStuck && hyb.last_udp_ack > std::max(hyb.tcp_pending_since, hyb.tcp.last)) {
        hyb.tcp_stall_mark = true;
        hyb.events |= kHybridMovedOnStall;
        ++hyb.counters.movesOnStall;
        return liftVerdict(hyb, now) | kHybridBecauseTcpStuck;
    }
    if (hyb.tcp_to_end) return 0;
    if (notWithin(hyb.last_probe, backgroundProbeMs(hyb, tcpStuck, now), now)) return backgroundProbe(hyb, now);
    if (!isSeriesComplete(hyb, now)) return 0;

    // Changing paths can cost a few milliseconds of audio, which must not happen in a take.
    if (!hyb.stopped) {
        if (!std::exchange(hyb.waiting_for_stop, true)) hyb.events |= kHybridWaitingForStop;
        return 0;
    }
    hyb.last_udp_ack = now;
    return liftVerdict(hyb, now);
}

// Without one

unsigned judgeUdpSilence(zv_hyb& hyb, Ticks now) {
    zv_hyb::Liveness& liveness = hyb.liveness;
    const double failMs = zv_hyb_fail_ms(hyb);
    const bool byEcho = hyb.policy && liveness.peerAnswers;
    const bool tcpIsHeard = within(byEcho ? liveness.peerAskedAt : hyb.tcp.last, failMs, now);
    // When TCP has only just come back, UDP gets the same time to do so.
    if (within(hyb.last_udp_ack, failMs, now) || !tcpIsHeard || within(hyb.tcp.fresh, failMs, now)) return 0;

    const bool echoConfirms = liveness.firstOfSilence != 0 && liveness.highestFresh >= liveness.firstOfSilence &&
                              notWithin(liveness.silenceAnsweredAt, failMs / 2, now);
    if (!byEcho || echoConfirms) return moveToTcp(hyb, now);
    if (!std::exchange(liveness.airFailureNoted, true)) {
        ++hyb.counters.airFailures;
        hyb.events |= kHybridAirFailure;
    }
    return 0;
}

unsigned watchUdp(zv_hyb& hyb, Ticks now) {
    unsigned actions = 0;
    if (notWithin(hyb.last_udp_ack, kQuestionInSilenceMs, now) &&
        notWithin(hyb.last_tcp_alive_question, kQuestionInSilenceMs, now)) {
        hyb.last_tcp_alive_question = now;
        ++hyb.counters.tcpAliveQuestions;
        actions |= kHybridAsk;
    }
    actions |= judgeUdpSilence(hyb, now);
    if (hyb.live_on_udp && !hyb.tcp_stall_mark && within(hyb.last_udp_ack, kUdpWorksMs, now) &&
        tcpPendingFor(hyb, zv_hyb::kTcpStuckMs, now)) {
        hyb.tcp_stall_mark = true;
        actions |= kHybridTcpStuck;
    }
    return actions;
}

unsigned pollWithoutVerdict(zv_hyb& hyb, Ticks now) {
    const bool dataProvesUdp = hyb.live_on_udp && within(hyb.last_udp_ack, kProbeMs, now);
    const unsigned actions = !dataProvesUdp && notWithin(hyb.last_probe, kProbeMs, now) ? probe(hyb, now) : 0;
    if (hyb.live_on_udp) return actions | watchUdp(hyb, now);
    const unsigned needed = hyb.counters.toUdp == 0 ? 1 : kProbesToReturn;
    return hyb.answered >= needed ? actions | moveToUdp(hyb) : actions;
}

} // namespace

void zv_hyb_init(zv_hyb& hyb, Ticks now) {
    hyb = {.start = now};
}

void zv_hyb_policy(zv_hyb& hyb, int remembered_step) {
    hyb.policy = true;
    if (remembered_step <= 0) return;
    hyb.step = std::min(remembered_step, zv_hyb::kFinalStep);
    hyb.verdict = true;
    hyb.tcp_to_end = hyb.step == zv_hyb::kFinalStep;
    hyb.retry = !hyb.tcp_to_end;
}

double zv_hyb_fail_ms(const zv_hyb& hyb) {
    return hyb.policy ? std::clamp(4 * hyb.srtt_ms + kProbeMs, kMinFailMs, kMaxFailMs) : kMaxFailMs;
}

double zv_hyb_hold_ms(const zv_hyb& hyb) {
    return hyb.step == 0 ? 0 : kFirstSeriesMs * (1 << (std::min(hyb.step, zv_hyb::kFinalStep - 1) - 1));
}

void zv_hyb_udp_ack(zv_hyb& hyb, Ticks now) {
    hyb.last_udp_ack = now;
    hyb.liveness.firstOfSilence = 0;
    hyb.liveness.airFailureNoted = false;
    if (!std::exchange(hyb.probing, false)) return;
    ++hyb.answered;
    ++hyb.counters.probesAnswered;
    if (hyb.verdict && hyb.series_start == 0) {
        hyb.series_start = now;
        hyb.events |= kHybridSeriesStarted;
    }
}

void zv_hyb_tcp_rx(zv_hyb& hyb, Ticks now) {
    hyb.tcp_before = hyb.tcp;
    if (hyb.last_udp_ack != 0 && notWithin(std::max(hyb.tcp.last, hyb.last_udp_ack), kFreshArrivalMs, now)) {
        hyb.tcp.fresh = now;
    }
    hyb.tcp.last = now;
}

void zv_hyb_tcp_pend(zv_hyb& hyb, std::uint64_t bytes, Ticks now) {
    if (bytes == 0 || bytes < hyb.tcp_pending || hyb.tcp_pending_since == 0) hyb.tcp_pending_since = now;
    hyb.tcp_pending = bytes;
}

unsigned zv_hyb_poll(zv_hyb& hyb, Ticks now) {
    const unsigned question = askOnSchedule(hyb, now);
    const bool underVerdict = hyb.policy && hyb.verdict && !hyb.live_on_udp;
    return question | (underVerdict ? pollUnderVerdict(hyb, now) : pollWithoutVerdict(hyb, now));
}

} // namespace zv
