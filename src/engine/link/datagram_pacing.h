#pragma once

/// The part of the datagram queue that measures the path and decides how fast and how much may be
/// sent. Rates are datagrams per second unless their names say bytes. Only the queue calls these functions.

#include "engine/util/clock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace zv {

struct zv_dgq;

struct DatagramPacing {
    static constexpr std::uint32_t kMaxWindow = 960;
    static constexpr double kNoRtt = std::numeric_limits<double>::infinity();

    /// What happened in the running tenth of a second.
    struct Interval {
        double bestDeliveryRate = 0;
        std::uint32_t acknowledged = 0;
        std::uint32_t acknowledgedAppLimited = 0;
        std::uint32_t put = 0;
        bool refusedByPacing = false;
    };

    bool on = false;
    double rate = 0; ///< 0 while unpaced.
    std::uint32_t window = kMaxWindow;
    Ticks nextSend = 0;
    bool refused = false; ///< The last request for room was.
    Ticks firstLiveSend = 0;

    Interval interval;
    Ticks intervalStart = 0;
    std::size_t intervals = 0;
    std::array<double, 20> bandwidthSamples{};
    std::array<double, 100> demandSamples{};
    double bw = 0;     ///< The best delivery rate of the last two seconds.
    double demand = 0; ///< The most that was offered in the last ten.
    double bwAtStall = 0;
    Ticks bwHeldUntil = 0;

    double minRtt = kNoRtt; ///< Milliseconds, over the current and the previous ten seconds.
    double minRttCurrent = kNoRtt;
    double minRttPrevious = kNoRtt;
    Ticks minRttWindowStart = 0;

    double relayCapBytes = 0; ///< Per second; 0 for none.
    double overheadBytes = 0; ///< What the relay counts for each datagram beyond its message.
    double averageBytes = 0;
    double relayRate = 0;
    double spareCeilingBytes = 0; ///< Per second, for live and K/O datagrams together.
    Ticks nextSpare = 0;
};

/// Closes the intervals that have passed, and sets the window and the rate.
void bw_tick(zv_dgq& queue, Ticks now);

/// Applies the relay's limit to the rate, and sets the spare ceiling.
void rl_clamp(zv_dgq& queue);

/// Books a message against the spare ceiling.
void sp_step(DatagramPacing& pacing, std::size_t messageBytes, Ticks now);

/// Books a live datagram. True when the sender, not the pacing, set its time.
bool paceLiveSend(DatagramPacing& pacing, std::size_t messageBytes, Ticks now);

} // namespace zv
