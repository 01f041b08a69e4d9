#include "services/video/core/delay_estimator.h"

#include <algorithm>

namespace zv {
namespace {

constexpr std::size_t kMaxEvents = 8;
constexpr double kMaxManualSeconds = 0.2;
constexpr double kKeepMarginSeconds = 0.25;

double targetOf(const zvv_dvcfg& config) {
    return std::min(config.max_s, std::max(0.0, config.a_logic_s - config.l_v_s + config.manual_s));
}

void enqueue(zvv_dv& delay, zvv_dv::Event event) {
    auto& events = delay.events;
    if (events.size() == kMaxEvents) events.erase(events.begin());
    events.insert(std::ranges::upper_bound(events, event.time, {}, &zvv_dv::Event::time), event);
}

void beginPlaying(zvv_dv& delay, double time) {
    if (!delay.playing) {
        delay.t_play = time;
        ++delay.plays;
    }
    delay.playing = true;
    delay.dv = targetOf(delay.c);
}

void endPlaying(zvv_dv& delay) {
    if (delay.playing || delay.dv != 0) ++delay.stops;
    delay.playing = false;
    delay.dv = 0;
    delay.t_play = -1;
}

/// Whether any was due.
bool applyDueEvents(zvv_dv& delay, double time) {
    const auto isDue = [time](const zvv_dv::Event& event) { return event.time <= time; };
    for (const zvv_dv::Event& event : delay.events) {
        if (!isDue(event)) break;
        event.play ? beginPlaying(delay, event.time) : endPlaying(delay);
    }
    return std::erase_if(delay.events, isDue) > 0;
}

} // namespace

zvv_dv zvv_dv_init(const zvv_dvcfg& config) {
    zvv_dv delay{.c = config};
    zvv_dv_set(delay, config.a_logic_s, config.l_v_s, config.manual_s);
    return delay;
}

void zvv_dv_set(zvv_dv& delay, double audioLatency, double videoLatency, double manualShift) {
    delay.c.a_logic_s = audioLatency;
    delay.c.l_v_s = videoLatency;
    delay.c.manual_s = std::clamp(manualShift, -kMaxManualSeconds, kMaxManualSeconds);
}

void zvv_dv_play(zvv_dv& delay, double time) {
    enqueue(delay, {true, time});
}

void zvv_dv_stop(zvv_dv& delay, double time) {
    std::erase_if(delay.events, [time](const zvv_dv::Event& event) { return event.play && event.time >= time; });
    enqueue(delay, {false, time});
}

double zvv_dv_at(zvv_dv& delay, double time) {
    if (!applyDueEvents(delay, time) && delay.playing) {
        const double reach = delay.t_last < 0 ? 0 : delay.c.slew * std::max(0.0, time - delay.t_last);
        delay.dv += std::clamp(targetOf(delay.c) - delay.dv, -reach, reach);
    }
    delay.t_last = time;
    return delay.dv;
}

double zvv_dv_floor(const zvv_dv& delay, double time) {
    const bool holds = delay.c.hold_on_play && delay.playing && time - delay.dv < delay.t_play;
    return holds ? delay.t_play : -1;
}

double zvv_dv_keep_s(const zvv_dv& delay) {
    return std::max(delay.dv, targetOf(delay.c)) + kKeepMarginSeconds;
}

} // namespace zv
