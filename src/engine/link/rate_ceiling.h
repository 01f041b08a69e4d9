#pragma once

#include "engine/util/clock.h"

#include <array>
#include <cstdint>

namespace zv {

/// The lowest rate that pacing ever sets, in datagrams per second.
inline constexpr double kMinDatagramRate = 50;
/// Pacing runs this much faster than the demand, so that a backlog can drain.
inline constexpr double kPacingGain = 1.25;

/// Caps the sending rate while the receiver reports that datagrams queue on the path. It backs off
/// from a queue of our own making, but not below a rate at which the path was seen to be empty:
/// a queue that stays at such a rate is someone else's, and behind it the sender keeps to its demand.
class RateCeiling {
public:
    enum class Reason { none, ownQueue, ownQueueWithLosses, foreignQueue };

    /// The sender as a report finds it. Rates are datagrams per second.
    struct Sender {
        bool paced = false;
        bool stalled = false;
        double rate = 0;
        double demand = 0;
        double srttMs = 0;
        std::uint64_t losses = 0; ///< Lost and retransmitted datagrams so far.
    };

    void takeReport(int queueMs, const Sender& sender, Ticks now);

    /// Datagrams per second; 0 for none.
    [[nodiscard]] double value() const { return ceiling_; }
    [[nodiscard]] int lastReportMs() const { return lastReportMs_; }
    [[nodiscard]] Reason reason() const { return reason_; }
    [[nodiscard]] Ticks changedAt() const { return changedAt_; }
    [[nodiscard]] std::uint64_t reports() const { return reports_; }
    [[nodiscard]] std::uint64_t cuts() const { return cuts_; }
    /// Ceilings set from the demand behind a queue that is not ours.
    [[nodiscard]] std::uint64_t setsFromDemand() const { return setsFromDemand_; }

private:
    struct RateAt {
        Ticks time = 0;
        double rate = 0;
    };

    void decide(int queueMs, const Sender& sender, Ticks now);
    void relax(const Sender& sender, Ticks now);
    void tighten(const Sender& sender, Ticks now);

    double ceiling_ = 0;
    double floor_ = 0;
    int lastReportMs_ = 0;
    int previousReportMs_ = 0;
    int lowReports_ = 0;
    Ticks lastTolerableReport_ = 0;
    Ticks nextDecision_ = 0;
    std::uint64_t lossesAtDecision_ = 0;
    std::array<RateAt, 32> history_{};
    std::size_t decisions_ = 0;
    Reason reason_ = Reason::none;
    Ticks changedAt_ = 0;
    std::uint64_t reports_ = 0;
    std::uint64_t cuts_ = 0;
    std::uint64_t setsFromDemand_ = 0;
};

} // namespace zv
