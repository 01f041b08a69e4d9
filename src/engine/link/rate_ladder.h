#pragma once

/// Fits what is sent over the UDP leg to what the path carries. It has two controls, the bit rate of
/// the backing track (a step) and the share of live take frames that the transport lets through. It
/// goes down quickly under congestion and probes upwards slowly. Network thread only.

#include "engine/link/delay_trend.h"
#include "engine/link/traffic_class.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zv {

struct zv_dgq;

inline constexpr std::array<int, 5> zv_lad_kbps{256, 160, 112, 80, 48};

struct zv_ladder {
    /// Traffic by purpose: bytes of the running window, or bit/s of the last one.
    struct Traffic {
        double codec = 0, click = 0, rest = 0; ///< The backing track.
        double take = 0;

        [[nodiscard]] double minus() const { return codec + click + rest; }
        [[nodiscard]] double total() const { return minus() + take; }
    };

    /// About half a second of observation, with the queue's counts as they stood at its start.
    struct Window {
        Ticks start = 0;
        std::uint64_t sent = 0, ceilingCuts = 0, lost = 0;
        Traffic bytes;
        bool stallSeen = false;
        bool highQueueSeen = false;
        double smallestQueueMs = -1;
    };

    int step = 0;     ///< Index into zv_lad_kbps.
    double share = 1; ///< Of live take frames, 0.1 to 1.

    // Kept for the transport, which does the thinning.
    double running_sum = 0;
    std::uint64_t thinned = 0;

    DelayTrend trend;
    bool congested = false; ///< The last window's verdicts.
    bool stalled = false;
    Ticks hold_until = 0;

    bool started = false;
    Window window;
    std::uint64_t reports_seen = 0;
    Traffic rates;
    double bytes_per_datagram = 0;
    double available = 0; ///< Bit/s.

    int down_votes = 0;
    bool probing_up = false;
    bool last_change_up = false;
    bool normal_seen = true; ///< The delay stopped rising since the last step down for it.
    bool overuse_edge = false;
    bool share_cut = false;
    int barred_step = -1; ///< Going up to this step or beyond needs a probe.
    double backoff_ms = 30000;
    Ticks last_decision = 0;
    Ticks probe_start = 0;
    Ticks last_bad_window = 0;

    struct Counters {
        std::uint64_t windows = 0, decisions = 0, changes = 0;
        std::uint64_t stepDowns = 0, stepUps = 0, probesUp = 0, backoffDoublings = 0;
        std::uint64_t shareCuts = 0, shareRaises = 0, overuseEdges = 0;
        std::array<double, zv_lad_kbps.size()> secondsAtStep{};
    } counters;
};

void zv_ladder_init(zv_ladder& ladder);

/// Books the bytes that one live frame took on the wire.
void zv_ladder_tx(zv_ladder& ladder, TrafficClass trafficClass, std::size_t wire_bytes, std::size_t codec_bytes,
                  std::size_t click_bytes);

void zv_ladder_tick(zv_ladder& ladder, const zv_dgq& queue, Ticks now);

} // namespace zv
