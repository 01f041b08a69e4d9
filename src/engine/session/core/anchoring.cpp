#include "engine/session/core/anchoring.h"

#include "engine/session/core/perf.h"
#include "engine/session/core/take_sender.h"
#include "engine/util/cycle_code.h"
#include "engine/util/saturate.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zv::core {
namespace {

/// A block must come this much earlier than the first to be worth moving the anchor.
constexpr double kRefinementThresholdMs = 10;
constexpr double kLongestRefinementSeconds = 0.5;

CardFrame takeFrameOf(const zv_perf& perf, MinusIndex tag) {
    return tag + perf.session.anchor.deltaB + perf.format.compensation;
}

/// Lets the blackbox know which tags the frames from here on carry.
void add_event(zv_perf& perf) {
    const Session& session = perf.session;
    perf.take.sessions.append({.takeStart = saturatingCast<std::uint64_t>(perf.sender.live.next),
                               .deltaB = session.anchor.deltaB,
                               .session = session.id,
                               .t0 = static_cast<std::uint64_t>(session.anchor.t0),
                               .cardEpoch = session.anchor.cardEpoch,
                               .epoch = session.epoch,
                               .d = session.delayFrames});
}

/// Starts track and take afresh at the anchor that the session now holds.
void goLive(zv_perf& perf, CardFrame firstTakeFrame) {
    perf.minus.publishEnd(perf.session.anchor.t0);
    perf.reception.holes.clear();
    perf.sender.live = {.next = firstTakeFrame};
    perf.sender.tail.reset();
    publish_session(perf, true);
    add_event(perf);
}

/// A new run counts its frames afresh, and an anchor reckoned from them for another run would lay the session over
/// audio already recorded, some of it another session's.
bool isOnCardRun(const IoTiming& timing, std::uint32_t cardEpoch) {
    return timing.cardEpoch == cardEpoch;
}

/// The Δ_B at which a block would play the moment it arrives.
double arrive_lat(const zv_perf& perf, const IoTiming& timing, Ticks arrival, MinusIndex index) {
    return timing.positionAt(arrival, perf.format.rate) - static_cast<double>(index);
}

double refinementSeconds(const zv_perf& perf) {
    return std::min(perf.format.seconds(perf.session.jitterFrames) / 2, kLongestRefinementSeconds);
}

bool belongsToOldSession(const zv_perf& perf, Ticks arrival, MinusIndex index) {
    const AnchorGate& gate = perf.session.gate;
    if (gate.lowestIndex == 0) return false;
    if (index < gate.lowestIndex) return true;
    const double plausibleSeconds = 1 + ticksToSeconds(ticksSince(gate.openedAt, arrival));
    return gate.newIndexScale && perf.format.seconds(index - gate.lowestIndex) >= plausibleSeconds;
}

bool anchorOnFirstBlock(zv_perf& perf, Ticks arrival, MinusIndex index, std::uint32_t frames) {
    Session& session = perf.session;
    if (belongsToOldSession(perf, arrival, index)) {
        if (session.framesOfOldSession == 0) {
            zv_logf(perf.log, "MINUS %ld прежней сессии после WELCOME (t0 %ld) — не якорь, пропуск", index,
                    session.gate.lowestIndex);
        }
        session.framesOfOldSession += frames;
        return false;
    }
    const auto timing = perf.timeline.latestIo();
    if (!timing) {
        zv_logf(perf.log, "MINUS до первого IOProc карты — пропуск");
        return false;
    }
    // Until the card plays the first block of a run that it has begun, the next block anchors on that one.
    const std::uint32_t cardEpoch = perf.take.cardEpoch;
    if (!isOnCardRun(*timing, cardEpoch)) return false;

    const CardFrame nextOutput = saturatingRound<CardFrame>(timing->outputTime) + timing->frames;
    session.anchor = {.cardEpoch = cardEpoch, .deltaB = nextOutput + session.jitterFrames - index, .t0 = index};
    goLive(perf, takeFrameOf(perf, index));
    zv_logf(perf.log, "сессия %lu: t0 = %ld, c_next = %ld, J = %u, Δ_B = %ld, C = %d → TAKE с кадра карты %ld",
            session.id, index, nextOutput, session.jitterFrames, session.anchor.deltaB, perf.format.compensation,
            perf.sender.live.next);

    const double latency = arrive_lat(perf, *timing, arrival, index);
    session.refinement = Refinement{.windowEnd = arrival + ticksFromSeconds(refinementSeconds(perf)),
                                    .firstLatency = latency,
                                    .anchoredLatency = latency,
                                    .lowestLatency = latency,
                                    .firstDeltaB = session.anchor.deltaB};
    return true;
}

/// Whether a block below the session's first can only be the session's own: the WELCOME named where the session
/// begins, or no session before it sent a block on this link.
bool isOwnEarlierBlock(const zv_perf& perf, Ticks arrival, MinusIndex index) {
    const AnchorGate& gate = perf.session.gate;
    return gate.lowestIndex != 0 ? !belongsToOldSession(perf, arrival, index) : gate.firstOnLink;
}

/// The first block can come after the next by a slower way (over QUIC it goes on the stream, the next as a
/// datagram). The session begins at the first block on both sides, so while the block that came late can still
/// play, the session begins there on the same Δ_B; until it comes the frames between are a hole.
void beginAtLateFirstBlock(zv_perf& perf, Ticks arrival, MinusIndex index) {
    Anchor& anchor = perf.session.anchor;
    if (index >= anchor.t0 || !isOwnEarlierBlock(perf, arrival, index)) return;
    const auto timing = perf.timeline.latestIo();
    if (!timing || !isOnCardRun(*timing, anchor.cardEpoch)) return;
    if (timing->earliestChangeable(perf.format.rate) > static_cast<double>(index + anchor.deltaB)) return;

    const MinusIndex laterT0 = std::exchange(anchor.t0, index);
    const CardFrame laterStart = std::exchange(perf.sender.live.next, takeFrameOf(perf, index));
    perf.minus.writeSilence(index, laterT0);
    perf.reception.holes.add({index, laterT0});
    publish_session(perf, true);
    perf.take.sessions.reanchorNewest({perf.session.id, static_cast<std::uint64_t>(laterT0)},
                                      static_cast<std::uint64_t>(index),
                                      saturatingCast<std::uint64_t>(perf.sender.live.next), anchor.deltaB);
    zv_logf(perf.log,
            "сессия %lu: MINUS %ld пришёл после %ld — t0 = %ld, Δ_B прежний, TAKE с кадра карты %ld (был %ld)",
            perf.session.id, index, laterT0, index, perf.sender.live.next, laterStart);
}

void refine(zv_perf& perf, Refinement& refinement, Ticks arrival, MinusIndex index) {
    // Once the card has begun another run, and until the poll ends the session, no block tells where it plays.
    const auto timing = perf.timeline.latestIo();
    if (!timing || !isOnCardRun(*timing, perf.session.anchor.cardEpoch)) return;
    const double latency = arrive_lat(perf, *timing, arrival, index);
    if (!(latency < refinement.lowestLatency)) return;
    refinement.lowestLatency = latency;
    const double earlierFrames = refinement.anchoredLatency - latency;
    if (perf.format.milliseconds(earlierFrames) <= kRefinementThresholdMs) return;

    // The session's first sample can move no closer than the callback can still be reached.
    Anchor& anchor = perf.session.anchor;
    const auto firstReachable = saturatingCast<CardFrame>(std::ceil(timing->earliestChangeable(perf.format.rate)));
    const std::int64_t roomFrames = anchor.t0 + anchor.deltaB - firstReachable;
    const std::int64_t decrease = std::min(roomFrames, saturatingRound<std::int64_t>(earlierFrames));
    if (decrease <= 0) return;

    refinement.anchoredLatency -= static_cast<double>(decrease);
    anchor.deltaB -= decrease;
    perf.sender.live.next = takeFrameOf(perf, anchor.t0);
    publish_session(perf, true);
    const auto t0 = static_cast<std::uint64_t>(anchor.t0);
    perf.take.sessions.reanchorNewest({perf.session.id, t0}, t0, saturatingCast<std::uint64_t>(perf.sender.live.next),
                                      anchor.deltaB);
    perf.reception.levels.first.reset();
}

/// A switch at t0 as it would be made.
struct SwitchPlan {
    MinusIndex t0 = 0;
    std::uint32_t jitterFrames = 0;
    std::int64_t deltaB = 0;
    CardFrame switchFrame = 0;
    double earliestChangeable = 0;
    double playingMsFromT0 = 0;
    bool otherCardRun = false; ///< The card began another run after the WELCOME found the session resumable.
};

SwitchPlan planSwitch(const zv_perf& perf, const zv_welcome& welcome) {
    const Anchor& anchor = perf.session.anchor;
    const std::uint32_t rate = perf.format.rate;
    SwitchPlan plan{.t0 = static_cast<MinusIndex>(welcome.t0), .jitterFrames = chooseJitter(perf, welcome)};
    plan.deltaB = anchor.deltaB + plan.jitterFrames - perf.session.jitterFrames;
    plan.switchFrame = std::min(plan.deltaB, anchor.deltaB) + plan.t0;

    double position = 0;
    const auto timing = perf.timeline.latestIo();
    plan.otherCardRun = timing && !isOnCardRun(*timing, anchor.cardEpoch);
    // Against a new run's count every switch frame of the run before would seem to lie ahead.
    if (timing && !plan.otherCardRun) {
        position = timing->positionAt(perf.link.now, rate);
        plan.earliestChangeable = std::max(timing->earliestChangeable(rate), position + timing->frames + rate / 1000.0);
    }
    plan.playingMsFromT0 = perf.format.milliseconds(position - static_cast<double>(anchor.deltaB + plan.t0));
    return plan;
}

/// Null when the switch can be made.
const char* obstacleTo(const zv_perf& perf, const SwitchPlan& plan) {
    if (plan.otherCardRun) return "карта начала IO заново";
    if (plan.t0 <= perf.session.anchor.t0) return "t0 не впереди прежней сессии";
    if (plan.earliestChangeable > static_cast<double>(plan.switchFrame)) return "t0 уже играет (WELCOME опоздал)";
    if (perf.sender.live.next > plan.switchFrame + perf.format.compensation) return "TAKE с тегом ≥ t0 уже отправлен";
    return nullptr;
}

void makeSwitch(zv_perf& perf, const SwitchPlan& plan, std::uint64_t newId) {
    Session& session = perf.session;
    const Anchor old = session.anchor;
    const std::uint64_t oldId = std::exchange(session.id, newId);
    const std::uint32_t oldJitter = std::exchange(session.jitterFrames, plan.jitterFrames);
    const CardFrame tailEnd = plan.switchFrame + perf.format.compensation;

    session.anchor = {.cardEpoch = old.cardEpoch,
                      .deltaB = plan.deltaB,
                      .t0 = plan.t0,
                      .switchFrame = plan.switchFrame,
                      .previousDeltaB = old.deltaB,
                      .previousT0 = old.t0};
    session.gate = {};
    session.refinement.reset();
    perf.reception.levels.first.reset();
    perf.sender.tail = TakeTail{.cursor = perf.sender.live, .end = tailEnd, .deltaB = old.deltaB};
    perf.sender.live = {.next = takeFrameOf(perf, plan.t0)};
    publish_session(perf, true);
    add_event(perf);
    zv_logf(
        perf.log,
        "сессия %lu ПРИНЯТА НА t0 (R897, прежняя %lu): t0 = %ld, J %u → %u, Δ_B %ld → %ld, B играет %+.1f мс от t0; "
        "карта сменит Δ_B с кадра %ld, прежний TAKE — до кадра %ld (тег %ld), новый — с %ld",
        newId, oldId, plan.t0, oldJitter, plan.jitterFrames, old.deltaB, plan.deltaB, plan.playingMsFromT0,
        plan.switchFrame, tailEnd, plan.switchFrame - old.deltaB, perf.sender.live.next);
}

} // namespace

ZV_SESSION_ROUND_CODE bool isResumable(const zv_perf& perf) {
    return perf.session.anchor.live && perf.session.anchor.cardEpoch == perf.take.cardEpoch;
}

std::int64_t takeTagOf(const zv_perf& perf, CardFrame frame) {
    return frame - perf.format.compensation - perf.session.anchor.deltaB;
}

std::uint32_t chooseJitter(const zv_perf& perf, const zv_welcome& welcome) {
    const bool usable = welcome.jitterFrames != 0 && welcome.jitterFrames < welcome.delayFrames;
    return usable ? welcome.jitterFrames : perf.format.jitterFrames;
}

void publish_session(zv_perf& perf, bool live) {
    Anchor& anchor = perf.session.anchor;
    anchor.live = live;
    if (!live) {
        anchor.switchFrame = 0;
        perf.session.refinement.reset();
    }
    perf.timeline.anchor.store(anchor);
}

ZV_SESSION_ROUND_CODE bool anchorOnBlock(zv_perf& perf, Ticks arrival, MinusIndex index, std::uint32_t frames) {
    if (!perf.session.anchor.live) return anchorOnFirstBlock(perf, arrival, index, frames);
    anchor_done(perf, arrival);
    if (auto& refinement = perf.session.refinement) {
        beginAtLateFirstBlock(perf, arrival, index);
        refine(perf, *refinement, arrival, index);
    }
    return true;
}

void anchorOnPreviousPath(zv_perf& perf, MinusIndex t0, std::uint32_t previousJitter) {
    Session& session = perf.session;
    session.anchor.t0 = t0;
    session.anchor.deltaB += std::int64_t{session.jitterFrames} - previousJitter;
    const CardFrame sentUpTo = perf.sender.live.next;
    const CardFrame start = takeFrameOf(perf, t0);
    goLive(perf, std::max(sentUpTo, start));
    zv_logf(perf.log,
            "сессия %lu: t0 = %ld, J = %u, Δ_B = %ld — якорь по прежнему пути (R871, не по первому MINUS), "
            "C = %d → TAKE с кадра карты %ld%s",
            session.id, t0, session.jitterFrames, session.anchor.deltaB, perf.format.compensation,
            perf.sender.live.next,
            sentUpTo > start ? " (WELCOME опоздал: TAKE продолжается с отправленного, назад не откатываю)" : "");
}

bool sess_at_t0(zv_perf& perf, const zv_welcome& welcome) {
    const SwitchPlan plan = planSwitch(perf, welcome);
    const char* obstacle = obstacleTo(perf, plan);
    if (obstacle) {
        zv_logf(perf.log,
                "сессия %lu (J %u кадров, t0 %ld): ОТКАЗ (R897) — %s: B играет %+.1f мс от t0; "
                "остаётся сессия %lu, J = %u, Δ_B = %ld",
                welcome.session, plan.jitterFrames, plan.t0, obstacle, plan.playingMsFromT0, perf.session.id,
                perf.session.jitterFrames, perf.session.anchor.deltaB);
    } else {
        makeSwitch(perf, plan, welcome.session);
    }
    sess_reply(perf, welcome.session, !obstacle);
    return !obstacle;
}

void sess_reply(zv_perf& perf, std::uint64_t sessionId, bool accepted) {
    if (!accepted) perf.session.refusedId = sessionId;
    const zv_ctl_msg answer{.op = control_op::event,
                            .origin = control_origin::performer,
                            .id = perf.control.takeMessageId(),
                            .name = "sess",
                            .kind = ControlKind::integer,
                            .integer = static_cast<std::int64_t>(accepted ? sessionId : 0 - sessionId)};
    // Once by the reliable path and once by the fastest.
    perf.link.sendControl(kClassControl, answer);
    perf.link.sendControl(kClassService, answer);
}

ZV_SESSION_ROUND_CODE void anchor_done(zv_perf& perf, Ticks now) {
    Session& session = perf.session;
    if (!session.refinement || now < session.refinement->windowEnd) return;
    const Refinement done = *std::exchange(session.refinement, std::nullopt);
    const double firstLateMs = perf.format.milliseconds(done.firstLatency - done.lowestLatency);
    const std::int64_t deltaB = session.anchor.deltaB;
    if (deltaB == done.firstDeltaB) {
        zv_logf(perf.log,
                "сессия %lu: якорь Δ_B по первому MINUS (самый ранний за окно пришёл раньше на %.1f мс ≤ %.0f мс — "
                "не правлю, R114)",
                session.id, firstLateMs, kRefinementThresholdMs);
    } else {
        zv_logf(perf.log,
                "сессия %lu: якорь Δ_B уточнён по самому раннему MINUS за %.0f мс — первый опоздал на %.1f мс, "
                "Δ_B %ld → %ld (%.1f мс): запас TAKE у A больше, уровень минуса ниже на столько же (R114)",
                session.id, refinementSeconds(perf) * 1000, firstLateMs, done.firstDeltaB, deltaB,
                perf.format.milliseconds(deltaB - done.firstDeltaB));
    }
}

void endSessionAtLeave(zv_perf& perf, Ticks now) {
    // The newest entry, not the session id: a session that the producer has already ended still files the frames.
    if (const auto end = perf.take.sessions.endNewest(perf.take.captureNext, perf.take.cardEpoch.load())) {
        zv_logf(perf.log, "сессия %lu кончилась на кадре карты %lu: дальше чёрный ящик пишет вне сессий",
                perf.session.id, *end);
        // The card may have captured a cycle or more since the last round sent the take: the frames up to the end
        // are the session's, and go to the transport before the goodbye does.
        perf.link.now = now;
        if (perf.link.welcomed && perf.session.anchor.live) sendTakeUpTo(perf, static_cast<CardFrame>(*end));
    }
    publish_session(perf, false);
    perf.session.id = 0;
}

ZV_ROUND_CODE void endSessionIfCardRestarted(zv_perf& perf) {
    if (!perf.session.anchor.live || isResumable(perf)) return;
    zv_logf(perf.log, "IOProc карты начался заново (эпоха карты %u) — сессия %lu рвётся, нужна новая",
            perf.take.cardEpoch.load(), perf.session.id);
    publish_session(perf, false);
    perf.session.id = 0;
    if (perf.link.isUp()) perf.link.mustClose = true;
}

} // namespace zv::core
