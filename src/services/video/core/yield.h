#pragma once

/// Video gives way to the take. The controller is stepped with the take link's figures and answers with a level,
/// a bit-rate ceiling and a resolution divisor. It neither locks nor logs; times are seconds of `zvv_now`.

#include "services/video/core/round_trip_history.h"

#include <array>
#include <cstdint>

namespace zv {

/// Levels 0 to 2 are the picture's tiers: full, medium and low.
inline constexpr int kYieldPaused = 3;

/// The bits of `why`.
namespace yield_reason {
inline constexpr std::uint32_t queueMid = 0x01;
inline constexpr std::uint32_t queuePause = 0x02;
inline constexpr std::uint32_t roundTripExcess = 0x04;
inline constexpr std::uint32_t lateFrame = 0x08;
inline constexpr std::uint32_t linkDown = 0x10;
inline constexpr std::uint32_t queueLow = 0x20;
inline constexpr std::uint32_t queueGrowing = 0x40;
inline constexpr std::uint32_t roundTripHard = 0x80;
inline constexpr std::uint32_t idle = 0x100;
} // namespace yield_reason

struct zvv_ycfg {
    double q_mid_ms = 25;   ///< From this take queue on, the ceiling is at most `kbps[1]`.
    double q_low_ms = 40;   ///< From this one on, at most `kbps[2]`.
    double q_pause_ms = 60; ///< From this one on, video pauses.
    double q_clean_ms = 15;
    double react_s = 0.15; ///< How far ahead a growing queue is predicted.

    double rtt_q_ms = 50; ///< This much above the base round trip is queueing.
    double rtt_q_clean_ms = 25;
    double rtt_hard_ms = 250;
    double rtt_lo_s = 0.5;
    double rtt_base_s = 60;
    double late_quiet_s = 1.2;

    double kbps_min = 250;
    double md = 0.85; ///< The factor of a decrease.
    double md_iv_s = 0.5;
    double up_fast = 1.4;  ///< A factor per second.
    double up_slow = 0.02; ///< A share of `kbps[0]` per second.
    double near = 0.9;     ///< From this share of the last overload rate on, the increase is slow.
    double far = 1.15;     ///< Beyond this one, that overload is forgotten.
    double forget_s = 30;
    double clean_hold_s = 1;
    double quant = 0.1; ///< A relative increase that is published at once.

    double pause_clean_s = 1;
    double resume_kbps = 350;
    double repeat_win_s = 30; ///< Trouble that returns within this time doubles its back-off.
    double flap_hold_s = 5;
    double backoff_max = 8;
    double backoff_reset_s = 120;

    double esc_win_s = 120; ///< Late-frame pauses this close together escalate.
    double esc_kbps = 900;
    std::array<double, 2> esc_hold_s = {60, 120};

    std::array<double, 2> tier_down = {900, 450};
    std::array<double, 2> tier_up = {1200, 600};
    double tier_up_s = 2;
    double tier_down_s = 3;

    double start_kbps = 800;
    double start_idle_s = 5;
    double up_win_s = 2;

    std::array<double, 4> kbps = {1800, 800, 350, 0};
    std::array<double, 4> scale = {1, 4.0 / 3, 2, 2};
};

[[nodiscard]] constexpr zvv_ycfg zvv_ycfg_default() {
    return {};
}

struct zvv_yin {
    double t = 0;
    bool linked = false;    ///< The take link is up.
    double q_ms = -1;       ///< The take queue; negative when not known.
    double rtt_ms = -1;     ///< Not positive when not known.
    std::int64_t late = -1; ///< Late take frames so far; negative when not known.
    bool idle = false;      ///< Own video is not being sent. The video link fills this in.
};

struct zvv_yout {
    int level = 0;
    bool active = true;
    double max_kbps = 0; ///< 0 while paused.
    double scale = 1;
    std::uint32_t why = 0;
};

/// A negative time or rate means "none".
struct zvv_yield {
    static constexpr double kLongAgo = -1e9;

    zvv_ycfg c;
    int level = 0;
    int tier = 0;
    bool paused = false;
    bool linked = false; ///< The take link has been up at least once.
    bool idle = false;
    std::uint32_t why = 0;
    double t_prev = -1;
    double since = 0;
    double idle_since = -1;
    double clean_since = -1;

    double rate = c.kbps[0];
    double rate_q = c.kbps[0]; ///< The published ceiling, which follows `rate` in steps.
    double rate_q_t = 0;
    double over_at = -1; ///< The rate at the last overload.
    double over_t = -1;
    double md_t = kLongAgo;

    double up_since = -1;
    double dn_since = -1;
    double tier_bo = 1;
    double tier_up_t = -1;
    double tier_dn_t = -1;
    double tier_bo_t = -2; ///< The step up that last doubled `tier_bo`.

    double pause_at = -1;
    double pause_end_at = -1;
    double pre_pause_rate = 0;
    double backoff = 1;

    std::int64_t late_seen = -1;
    double late_t = -1;
    int esc_n = 0;
    double esc_last = -1;
    double esc_until = -1;

    double q_prev = 0;
    double q_prev_t = -1;
    double q_slope = 0; ///< Milliseconds per second.
    bool q_slope_ok = false;
    RoundTripHistory roundTrips;

    std::uint64_t downs = 0;
    std::uint64_t ups = 0;
    std::uint64_t pauses = 0;
    std::uint64_t rate_changes = 0;
    std::uint64_t mds = 0;
    std::uint64_t escs = 0;
    std::uint64_t starts = 0;
};

[[nodiscard]] inline zvv_yield zvv_yield_init(const zvv_ycfg& config = zvv_ycfg_default()) {
    return {.c = config};
}

/// Whether the level, the pause or the published ceiling changed.
bool zvv_yield_step(zvv_yield& yield, const zvv_yin& in, zvv_yout& out);
[[nodiscard]] zvv_yout zvv_yield_out(const zvv_yield& yield);
/// -1 when not known.
[[nodiscard]] double zvv_yield_rtt_base(const zvv_yield& yield, double time);
[[nodiscard]] const char* zvv_level_name(int level);

} // namespace zv
