// One turn of the controller while the leg is up.

#include "engine/udp/controller_parts.h"
#include "engine/udp/udp_controller.h"
#include "engine/util/cycle_code.h"
#include "engine/util/format.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <utility>

namespace zv {

using namespace udp_controller;

namespace {

constexpr double kBackgroundProbeSeconds = zv_hyb::kBackgroundProbeMs / 1000;
constexpr double kRelapseSeconds = zv_hyb::kRelapseMs / 1000;
constexpr double kRebindReportSeconds = 2;
constexpr double kStatisticsSeconds = 1;

double msSince(Ticks since, Ticks now) {
    return ticksToMs(ticksSince(since, now));
}

double seriesSeconds(const zv_hyb& policy) {
    return zv_hyb_hold_ms(policy) / 1000;
}

const char* livePath(const zv_xu& xu) {
    return zv_xu_is_live(xu) ? "UDP" : "TCP";
}

void noteRaceOutcome(zv_xu& xu, Ticks now) {
    zv_xu::Run& run = *xu.run;
    const zv_udp::Race& race = run.leg.race;
    if (race.state == RaceState::chosen && run.firstChosenAt == 0) {
        run.firstChosenAt = now;
        say(xu, "путь выбран за %.0f мс (порт релея %d из %d)", race.durationMs, static_cast<int>(race.chosen + 1),
            static_cast<int>(race.ports.size()));
    } else if (race.state == RaceState::failed) {
        say(xu, "гонка портов без ответа за %u мс — UDP нет, живое на TCP; новая гонка через %u с", zv_udp::kRaceMs,
            zv_udp::kRaceRetrySeconds);
    }
}

/// False when the socket is broken. `mayReceive` false: the socket was found to hold nothing.
bool pumpLeg(zv_xu& xu, bool mayReceive, Ticks now) {
    zv_xu::Run& run = *xu.run;
    if (xu.drill.startMuteIfDue(run.firstChosenAt, now)) {
        say(xu, "ТЕСТ ZV_TEST_UDP_MUTE — сокет не читаю %.1f с", xu.drill.muteSeconds());
    }
    if (xu.drill.isMuted(now)) return true;

    const RaceState before = run.leg.race.state;
    if (zv_udp_pump(run.leg, now, mayReceive) < 0) {
        say(xu, "сокет сломан (%s) — живое на TCP до конца соединения", errnoText(errno).c_str());
        return false;
    }
    if (run.leg.race.state != before) noteRaceOutcome(xu, now);
    return true;
}

void feedPolicy(zv_xu& xu, Ticks now) {
    zv_xu::Run& run = *xu.run;
    if (std::exchange(run.tcpReceivedAt, run.xc->t_rx) != run.xc->t_rx) zv_hyb_tcp_rx(run.policy, now);
    const auto unacknowledged = static_cast<std::uint64_t>(std::max<std::int64_t>(zv_xc_unacked(*run.xc), 0));
    zv_hyb_tcp_pend(run.policy, unacknowledged + run.xc->tx.size(), now);
    run.policy.srtt_ms = run.leg.queue.rtt.srtt;
    run.policy.stopped = xu.stopped;
}

void noteEvents(zv_xu& xu, unsigned events, Ticks now) {
    const zv_hyb& policy = xu.run->policy;
    if ((events & kHybridSeriesStarted) != 0) {
        say(xu, "проба UDP ответила — ряд без потерь начат (нужно %.0f с, потом Stop; пробы раз в %.0f с)",
            seriesSeconds(policy), kBackgroundProbeSeconds);
    }
    if ((events & kHybridSeriesDropped) != 0) say(xu, "фоновая проба без ответа — ряд без потерь заново, живое на TCP");
    if ((events & kHybridAirFailure) != 0) {
        ++xu.counters.airFailures;
        say(xu,
            "UDP молчит %.0f мс, но и TCP до пира не отвечает (эха нет) — провал эфира, не «UDP умер»: живое остаётся на UDP, узел не запоминаю (R872)",
            msSince(policy.last_udp_ack, now));
    }
    if ((events & kHybridWaitingForStop) != 0) {
        say(xu, "пробы без потерь %.0f с — UDP годен, жду Stop (посреди Play / записи не переключаю)",
            seriesSeconds(policy));
    }
}

void noteMoveToUdp(zv_xu& xu, unsigned events, bool afterRememberedVerdict, Ticks now) {
    const zv_hyb& policy = xu.run->policy;
    ++xu.counters.toUdp;
    if ((events & kHybridMovedOnStall) != 0) {
        say(xu,
            "живое → UDP — TCP стоит > %.0f мс, а проба UDP ответила (R826): посреди Play тоже, без ряда проб; К/О — потоком поверх UDP",
            zv_hyb::kTcpStuckMs);
    } else if (afterRememberedVerdict) {
        say(xu,
            "живое → UDP (по вердикту: транспорт на Stop, ряд %d проб подряд; ступень %d — умрёт раньше %.0f с, откат; R872)",
            zv_hyb::kRetryProbes, policy.step, kRelapseSeconds);
    } else if (policy.step > 0) {
        say(xu,
            "живое → UDP (возврат: пробы без потерь ≥ %.0f с, транспорт на Stop; ступень %d — умрёт раньше %.0f с, откат с удвоением)",
            seriesSeconds(policy), policy.step, kRelapseSeconds);
    } else {
        say(xu, "живое → UDP (путь отвечает)");
    }
    if (const auto sinceMute = xu.drill.noteReturn(now)) {
        say(xu, "ТЕСТ — возврат на UDP через %.0f мс после конца молчания", *sinceMute);
    }
}

void mem_save(const zv_xu& xu) {
    if (const std::error_code error = xu.verdicts.save()) {
        say(xu, "вердикт не записан в %s (%s)", xu.verdicts.path().c_str(), error.message().c_str());
    }
}

void noteMoveToTcp(zv_xu& xu, unsigned events) {
    const zv_hyb& policy = xu.run->policy;
    const std::string& key = xu.run->networkKey;
    ++xu.counters.toTcp;
    // Without the peer's echo this may have been an air failure, which says nothing about the network.
    if (policy.liveness.peerAnswers) {
        xu.verdicts.remember(key, policy.step, wallSeconds());
        mem_save(xu);
    }
    say(xu,
        "живое → TCP (UDP не отвечает %.0f мс при пороге %.0f, TCP принимает) — без разрыва сессии, досылка закроет дыру",
        policy.silence_ms, zv_hyb_fail_ms(policy));
    if ((events & kHybridRollback) != 0) {
        ++xu.counters.rollbacks;
        say(xu, "откат — UDP умер снова вскоре после возврата (откатов %" PRIu64 ")", policy.counters.rollbacks);
    }
    if (policy.tcp_to_end) {
        say(xu, "живое на TCP до конца соединения (откатов %d подряд); память: %s", zv_hyb::kFinalStep - 1,
            key.c_str());
    } else {
        say(xu, "назад на UDP — после %.0f с фоновых проб без потерь (раз в %.0f с) и только на Stop; запомнил %s",
            seriesSeconds(policy), kBackgroundProbeSeconds, key.c_str());
    }
}

void liftDisprovedVerdict(zv_xu& xu, Ticks now) {
    const zv_xu::Run& run = *xu.run;
    const bool disproved =
        run.leg.live && run.policy.step > 0 && msSince(run.policy.last_return, now) >= zv_hyb::kRelapseMs;
    if (!disproved || !xu.verdicts.forget(run.networkKey)) return;
    mem_save(xu);
    say(xu, "живое на UDP %.0f с после возврата без отказа — вердикт «%s глушит UDP» снят (R872)", kRelapseSeconds,
        run.networkKey.c_str());
}

/// Answers the policy's actions that concern the K/O stream.
unsigned applyPolicy(zv_xu& xu, Ticks now) {
    zv_xu::Run& run = *xu.run;
    const bool wasLive = run.leg.live;
    const bool wasRememberedVerdict = run.policy.retry;
    const unsigned actions = zv_udp_hyb(run.leg, run.policy, now);
    const unsigned events = std::exchange(run.policy.events, 0);

    noteEvents(xu, events, now);
    if (run.leg.live && !wasLive) noteMoveToUdp(xu, events, wasRememberedVerdict, now);
    if (!run.leg.live && wasLive) noteMoveToTcp(xu, events);
    liftDisprovedVerdict(xu, now);
    if ((actions & kHybridAsk) != 0) alive(xu, 0, now);
    return actions;
}

void followLiveHold(zv_xu& xu, Ticks now) {
    zv_xu::LiveHold& hold = xu.hold;
    double lagMs = 0;
    const bool holding = zv_hyb_live_hold(xu.run->policy, hold.holding, now, lagMs, hold.lagLimitMs);
    hold.largestLagMs = std::max(hold.largestLagMs, lagMs);
    if (holding == hold.holding) return;
    if (!holding) {
        return say(
            xu, "путь до пира догнал (отставание %.0f мс) — минус снова в сеть, с живого места; держал %.0f мс (R872)",
            lagMs, endHold(xu, now));
    }
    hold.holding = xu.run->tr->hold_live = true;
    hold.since = now;
    ++hold.count;
    say(xu,
        "живое на %s — путь до пира отстал на %.0f мс (> J %.0f мс): минус в сеть не кладу, старое не досылаю, до отставания < %.0f мс (R872)",
        livePath(xu), lagMs, hold.lagLimitMs, hold.lagLimitMs / 2);
}

void followKoStream(zv_xu& xu, unsigned actions, Ticks now) {
    zv_xu::Run& run = *xu.run;
    zv_tr& tr = *run.tr;
    if ((actions & kHybridBecauseTcpStuck) != 0 && zv_tr_ks_on(tr, now)) {
        run.koOverUdp = true;
        ++xu.counters.koStarts;
    }
    if (tr.ks && tr.ks->on && run.policy.tcp_pending > 0) {
        tr.ks->stopping = false;
    } else if (zv_tr_ks_off(tr)) {
        run.koOverUdp = run.policy.tcp_stall_mark = false;
        say(xu, "TCP снова пуст (застрявшее довезено) — К и О опять по TCP (R826; поток поверх UDP подтверждён весь)");
    }

    if ((actions & kHybridTcpStuck) == 0 || std::exchange(run.koOverUdp, true)) return;
    ++xu.counters.koStarts;
    if (zv_tr_ks_on(tr, now)) {
        say(xu,
            "застой TCP > %.0f мс при живом UDP — К и О (досылка) дальше потоком поверх UDP (R826) до конца соединения; живое — как было",
            zv_hyb::kTcpStuckMs);
    } else {
        say(xu, "застой TCP > %.0f мс при живом UDP — пир без потока К/О (R826), К/О ждут TCP; соединение то же",
            zv_hyb::kTcpStuckMs);
    }
}

void measureDataGaps(zv_xu& xu, Ticks now) {
    zv_xu::Run& run = *xu.run;
    if (std::exchange(run.dataSeen, run.leg.counters.data) != run.leg.counters.data) {
        if (run.leg.live && run.dataAt != 0) run.largestGapMs = std::max(run.largestGapMs, msSince(run.dataAt, now));
        const double afterRebindMs = msSince(std::max(run.dataAt, run.reboundAt), now);
        run.largestGapAfterRebindMs = std::max(run.largestGapAfterRebindMs, afterRebindMs);
        run.dataAt = now;
    }
    if (run.reboundAt == 0 || now < run.reboundAt + ticksFromSeconds(kRebindReportSeconds)) return;
    run.reboundAt = 0;
    say(xu, "смена адреса — наибольший промежуток приёма за %.0f с после неё %.0f мс; гонок %" PRIu64 ", смен %" PRIu64,
        kRebindReportSeconds, run.largestGapAfterRebindMs, run.leg.counters.races, run.leg.counters.rebinds);
}

void rebind(zv_xu& xu, const char* reason, Ticks now) {
    if (zv_udp_rebind(xu.run->leg, {}, now) < 0) {
        return say(xu, "смена адреса (%s) — новый сокет не открылся: %s", reason, errnoText(errno).c_str());
    }
    watchLeg(*xu.run);
    ++xu.counters.rebinds;
    xu.run->reboundAt = now;
    xu.run->largestGapAfterRebindMs = 0;
    say(xu, "смена адреса (%s) — новый сокет, ключ и zv_dgq прежние, проба пути сразу", reason);
}

void followAddress(zv_xu& xu, bool mayHaveNotices, Ticks now) {
    if (xu.run->leg.live && xu.drill.takeRebind(xu.run->firstChosenAt, now))
        rebind(xu, "ТЕСТ ZV_TEST_UDP_REBIND_S", now);
    if (xu.addresses.hasChanged(now, mayHaveNotices)) rebind(xu, "адрес интерфейса сменился", now);
}

void logStatistics(zv_xu& xu, Ticks now) {
    const zv_dgq& queue = xu.run->leg.queue;
    const bool hadTraffic = queue.counters.put > 0 || queue.receiver.counters().delivered > 0;
    if (!hadTraffic || now < xu.run->statisticsAt + ticksFromSeconds(kStatisticsSeconds)) return;
    xu.run->statisticsAt = now;
    zv_logf(xu.log, "STAT UDP (%s) живое на %s | %s", xu.tag.c_str(), livePath(xu), zv_dgq_line(queue, now).c_str());
}

} // namespace

ZV_SESSION_ROUND_CODE void zv_xu_step(zv_xu& xu, Ticks now) {
    if (!xu.run) return;
    // Most steps find nothing on either socket: one question for both spares a read of each.
    const std::uint32_t ready = xu.run->ready.ask();
    if (!pumpLeg(xu, (ready & 1U << kLegSocket) != 0, now)) return zv_xu_down(xu, now);
    feedPolicy(xu, now);
    const unsigned actions = applyPolicy(xu, now);
    followLiveHold(xu, now);
    followKoStream(xu, actions, now);
    measureDataGaps(xu, now);
    followAddress(xu, (ready & 1U << kAddressNotices) != 0, now);
    logStatistics(xu, now);
}

} // namespace zv
