#pragma once

/// How long to hold received video back so that it matches the audio's latency. Times are seconds.

#include <cstdint>
#include <vector>

namespace zv {

struct zvv_dvcfg {
    double a_logic_s = 0; ///< The audio latency to match.
    double l_v_s = 0;     ///< The video's own latency.
    double manual_s = 0;
    double max_s = 2.5;
    double slew = 0.05;        ///< Seconds of delay per second.
    bool hold_on_play = false; ///< Freeze the picture at the start of playback, rather than jump back.
};

struct zvv_dv {
    struct Event {
        bool play;
        double time;
    };

    zvv_dvcfg c;
    bool playing = false;
    std::vector<Event> events; ///< In order of time.
    double dv = 0;
    double t_last = -1;
    double t_play = -1;
    std::uint64_t plays = 0;
    std::uint64_t stops = 0;
};

[[nodiscard]] zvv_dv zvv_dv_init(const zvv_dvcfg& config = {});
void zvv_dv_set(zvv_dv& delay, double audioLatency, double videoLatency, double manualShift);
void zvv_dv_play(zvv_dv& delay, double time);
/// Also cancels a play that was queued for that time or later.
void zvv_dv_stop(zvv_dv& delay, double time);
/// Advances to `time` and gives the delay to apply.
double zvv_dv_at(zvv_dv& delay, double time);
/// The earliest moment that may be shown; -1 for any.
[[nodiscard]] double zvv_dv_floor(const zvv_dv& delay, double time);
/// How long frames must stay queued.
[[nodiscard]] double zvv_dv_keep_s(const zvv_dv& delay);

} // namespace zv
