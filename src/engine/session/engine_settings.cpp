// The application's calls that change the running engine.

#include "engine/session/engine.h"
#include "engine/session/engine_record.h"

#include <cmath>

namespace zv {

int zv_pc_attach(zv_pc* engine, const zv_pc_sess& session) {
    if (!zv_pc_running(engine)) return -1;
    const std::lock_guard lock(engine->attachMutex);
    if (!engine->desk.attach(session)) return -1;
    engine->talk->setCallbacks(session.talk_pull, session.talk_push);
    zv_logf(engine->config.log, "сессия встраивается в идущее ядро (R657): A = %s, карта не перезапускается",
            session.connect.c_str());
    return 0;
}

int zv_pc_detach(zv_pc* engine) {
    if (!engine) return -1;
    const std::lock_guard lock(engine->attachMutex);
    if (!engine->desk.detach()) return -1;
    engine->talk->setCallbacks({}, {});
    zv_logf(engine->config.log, "сессия уходит из ядра (R657): BYE продюсеру, карта и свой звук идут");
    return 0;
}

int zv_pc_relay_ru(zv_pc* engine, std::string_view address, std::string_view node, bool restricted) {
    return engine && engine->desk.requestMove({std::string(address), std::string(node), restricted}) ? 0 : -1;
}

std::uint32_t zv_pc_relay_gen(const zv_pc* engine) {
    return engine ? engine->desk.movesCarriedOut() : 0;
}

int zv_pc_set_talk_gain_db(zv_pc* engine, double decibels) {
    zv_talk* talk = engine ? engine->talk->path() : nullptr;
    if (!talk) return -1;
    zv_talk_set_gain_db(*talk, static_cast<float>(decibels));
    zv_logf(engine->config.log, "talkback: усиление → %+.1f dB (на ходу, рампа 20 мс)", zv_talk_gain_db(*talk));
    return 0;
}

int zv_pc_set_in_gain_db(zv_pc* engine, double decibels) {
    if (!engine) return -1;
    zv_perf_set_in_gain_db(*engine->perf, decibels);
    zv_logf(engine->config.log, "вход: Input Gain → %+.1f dB (на ходу, рампа 20 мс; только слух, дубль не трогается)",
            zv_perf_in_gain_db(*engine->perf));
    return 0;
}

int zv_pc_set_in_monitor(zv_pc* engine, bool on) {
    if (!engine) return -1;
    zv_perf_set_ear(*engine->perf, on);
    zv_logf(engine->config.log,
            "вход: Input Monitoring → %s (на ходу, рампа 5 мс; только уши, talkback и дубль не трогаются)",
            on ? "вкл" : "выкл");
    return 0;
}

void zv_pc_talk_hold(zv_pc* engine, bool pressed) {
    if (engine && engine->talk->path()) zv_talk_hold(*engine->talk->path(), pressed);
}

int zv_pc_analyzer(zv_pc* engine, bool on) {
    if (!engine) return -1;
    zv_perf& perf = *engine->perf;
    perf.meters.performerWantsSpectrum = on;
    if (!on && perf.control.producerWantsSpectrum(zv_now())) return 0;
    return zv_pmix_spec(perf.mix, on);
}

int zv_pc_bb_clear(zv_pc* engine) {
    if (!engine || (engine->perf->control.isRecording() && engine->perf->take.connected)) return -1;
    zv_bb_clear_req(engine->recorder->box());
    return 0;
}

int zv_pc_set_bb_limit(zv_pc* engine, double gigabytes) {
    if (!engine || std::isnan(gigabytes)) return -1;
    zv_bb_set_limit(engine->recorder->box(), gigabytes);
    return 0;
}

} // namespace zv
