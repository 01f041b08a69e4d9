#include "engine/session/core/session_life.h"

#include "engine/session/core/perf.h"

#include <utility>

namespace zv::core {
namespace {

bool isRepetition(const Session& session, const zv_welcome& welcome) {
    const bool handled = welcome.session == session.refusedId || welcome.session == session.epochSwitchId;
    return welcome.t0 != 0 && welcome.session != 0 && handled;
}

/// Whether the new session can take over the running one's timing.
bool sharesPath(const zv_perf& perf, const zv_welcome& welcome) {
    return isResumable(perf) && welcome.t0 != 0 && welcome.epoch == perf.session.epoch;
}

bool switchesEpoch(const zv_perf& perf, const zv_welcome& welcome) {
    return perf.followsEpochs && welcome.t0 != 0 && (welcome.caps & ZV_CAP_EPOCH) && perf.link.welcomed &&
           welcome.epoch != perf.session.epoch;
}

void continueSession(const zv_perf& perf, const zv_welcome& welcome) {
    const Session& session = perf.session;
    zv_logf(perf.log, "сессия %lu ПРОДОЛЖЕНА: Δ_B = %ld прежний", session.id, session.anchor.deltaB);
    if (welcome.jitterFrames != 0 && welcome.jitterFrames != session.jitterFrames) {
        zv_logf(perf.log, "WELCOME: J %u кадров при продолжении — не берём, сессия держит J = %u", welcome.jitterFrames,
                session.jitterFrames);
    }
}

void refuseWithoutPath(zv_perf& perf, const zv_welcome& welcome) {
    const char* reason = "другая эпоха ZOLVANE";
    if (welcome.epoch == perf.session.epoch) reason = "карта начала IO заново";
    if (!perf.session.anchor.live) reason = "сессия ещё не встала";
    zv_logf(perf.log, "сессия %lu (t0 %lu): ОТКАЗ (R897) — якоря по пути нет (%s): остаётся сессия %lu",
            welcome.session, welcome.t0, reason, perf.session.id);
    sess_reply(perf, welcome.session, false);
}

void logNewSession(const zv_perf& perf, const zv_welcome& welcome) {
    const Session& old = perf.session;
    if (switchesEpoch(perf, welcome)) {
        zv_logf(perf.log,
                "R280: НОВАЯ ЭПОХА ZOLVANE %u (была %u) — сессия %lu в том же соединении, без переподключения; "
                "прежняя %lu — в ящик, хвост — досылкой",
                welcome.epoch, old.epoch, welcome.session, old.id);
    }
    if (welcome.t0 != 0) {
        zv_logf(perf.log,
                "WELCOME: сессия %lu, эпоха %u, D = %u кадров, %u Гц — НОВАЯ СЕССИЯ В ТОМ ЖЕ СОЕДИНЕНИИ "
                "(R798, прежняя %lu), якорь по MINUS с idx ≥ %lu",
                welcome.session, welcome.epoch, welcome.delayFrames, welcome.rate, old.id, welcome.t0);
    } else {
        zv_logf(perf.log, "WELCOME: сессия %lu, эпоха %u, D = %u кадров, %u Гц — ждём первый MINUS", welcome.session,
                welcome.epoch, welcome.delayFrames, welcome.rate);
    }
}

void logJitter(const zv_perf& perf, const zv_welcome& welcome) {
    const std::uint32_t own = perf.format.jitterFrames;
    const std::uint32_t offered = welcome.jitterFrames;
    if (offered == 0) {
        zv_logf(perf.log, "J сессии своё: %u кадров (%.1f мс)%s", own, perf.format.milliseconds(own),
                " — producer поле J не прислал");
    } else if (offered < welcome.delayFrames) {
        zv_logf(perf.log, "J сессии от producer: %u кадров (%.1f мс; своё %u)", offered,
                perf.format.milliseconds(offered), own);
    } else {
        zv_logf(perf.log, "J от producer %u кадров ≥ D %u — не годится, своё J = %u", offered, welcome.delayFrames,
                own);
    }
}

void beginSession(zv_perf& perf, const zv_welcome& welcome) {
    Session& session = perf.session;
    const bool onPreviousPath = sharesPath(perf, welcome);
    const bool newEpoch = switchesEpoch(perf, welcome);
    const auto t0 = static_cast<MinusIndex>(welcome.t0);
    logNewSession(perf, welcome);
    logJitter(perf, welcome);

    publish_session(perf, false);
    perf.sender.tail.reset();
    restartReception(perf, welcome.epoch);
    session.id = welcome.session;
    session.gate = {
        .lowestIndex = t0, .openedAt = perf.link.now, .newIndexScale = newEpoch, .firstOnLink = !perf.link.welcomed};
    if (newEpoch) session.epochSwitchId = welcome.session;
    const std::uint32_t previousJitter = std::exchange(session.jitterFrames, chooseJitter(perf, welcome));
    if (onPreviousPath) anchorOnPreviousPath(perf, t0, previousJitter);
}

/// False when the running session stays as it is and the WELCOME counts for nothing.
bool openOrContinue(zv_perf& perf, const zv_welcome& welcome) {
    if (welcome.session == perf.session.id && isResumable(perf)) {
        continueSession(perf, welcome);
        return true;
    }
    if (welcome.t0 != 0 && (welcome.caps & ZV_CAP_T0_SWITCH) && !switchesEpoch(perf, welcome)) {
        if (sharesPath(perf, welcome)) return sess_at_t0(perf, welcome);
        refuseWithoutPath(perf, welcome);
        return false;
    }
    beginSession(perf, welcome);
    return true;
}

void logChangedAbilities(const zv_perf& perf, const zv_welcome& welcome) {
    const ProducerLink& link = perf.link;
    const auto changed = [&](std::uint32_t codec) {
        return !link.everWelcomed || ((link.codecs ^ welcome.codecs) & codec);
    };
    if (!link.everWelcomed || link.caps != welcome.caps) {
        zv_logf(perf.log, "WELCOME: caps 0x%x codecs 0x%x%s", welcome.caps, welcome.codecs,
                welcome.caps == 0 && welcome.codecs == 0 ? " (producer до R55)" : "");
    }
    if (changed(ZV_CODEC_CLICK)) {
        zv_logf(perf.log, "клик: %s",
                welcome.codecs & ZV_CODEC_CLICK
                    ? "канал клика от producer (ZV_CODEC_CLICK) — звучит принятый, синтеза нет"
                    : "producer без канала клика — клик по сетке, как до R422");
    }
    if (changed(ZV_CODEC_MONO)) {
        zv_logf(
            perf.log, "TAKE: %s",
            welcome.codecs & ZV_CODEC_MONO
                ? "producer принимает моно одним каналом (ZV_CODEC_MONO) — вход L = R уходит TAKE и досылкой вдвое меньше"
                : "producer без ZV_CODEC_MONO — моно-вход уходит стерео-копией, как до R796");
    }
}

void adoptTerms(zv_perf& perf, const zv_welcome& welcome) {
    perf.session.epoch = welcome.epoch;
    perf.session.delayFrames = welcome.delayFrames;
    perf.reception.rememberedEpoch = welcome.epoch;

    ProducerLink& link = perf.link;
    link.welcomed = true;
    link.everWelcomed = true;
    link.caps = welcome.caps;
    link.codecs = welcome.codecs;
    link.transport.ks_allowed = link.producerHas(ZV_CAP_KO);
    perf.playback.producerSendsClick = (welcome.codecs & ZV_CODEC_CLICK) != 0;

    perf.take.producerCaps = welcome.caps;
    perf.take.producerMarks = link.producerHas(ZV_CAP_BB) ? ProducerMarks::sent : ProducerMarks::notSent;
    perf.take.connected = true;
    zv_binv_tx_reset(perf.inventoryQueue.get());
    perf.control.onWelcome();
}

} // namespace

void onWelcome(zv_perf& perf, const zv_frame& frame) {
    zv_welcome welcome;
    if (zv_dec_welcome(frame, welcome) != 0 || welcome.t0 > kLargestMinusIndex) {
        zv_logf(perf.log, "WELCOME испорчен");
        perf.link.mustClose = true;
    } else if (welcome.rate != perf.format.rate) {
        zv_logf(perf.log, "WELCOME: частота %u ≠ карты %u — отказ", welcome.rate, perf.format.rate);
        perf.link.mustClose = true;
    } else if (!isRepetition(perf.session, welcome) && openOrContinue(perf, welcome)) {
        logChangedAbilities(perf, welcome);
        adoptTerms(perf, welcome);
    }
}

void onReject(zv_perf& perf, const zv_frame& frame) {
    zv_reject reject;
    if (zv_dec_reject(frame, reject) != 0) return;
    zv_logf(perf.log, "REJECT %u: %s", reject.code, std::string(reject.text).c_str());
    perf.link.rejection = {reject.code, reject.code == kRejectSampleRate ? zv_rf_reject_rate(reject.text) : 0};
}

void onBye(zv_perf& perf, const zv_frame& frame) {
    std::uint32_t reason = kByeLeaving;
    zv_dec_bye(frame, reason);
    zv_logf(perf.log, "BYE от A (%u)%s", reason, reason == kByeNewEpoch ? " — новая эпоха ZOLVANE" : "");
    if (reason == kByeLeaving) perf.control.onBye();
    if (reason != kByeNewEpoch) return;
    publish_session(perf, false);
    perf.session.id = 0;
    mem_reset(perf, "новая эпоха ZOLVANE у продюсера (BYE)");
    perf.reception.rememberedEpoch = 0;
}

} // namespace zv::core
