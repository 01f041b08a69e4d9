#pragma once

#include <QString>

#include <deque>
#include <optional>

namespace zv {

namespace ZVNetBadgeRules {

inline constexpr double spikeDeltaMs = 30; ///< over the recent minimum of the round-trip time
inline constexpr std::size_t spikesNeeded = 2;
inline constexpr double spikeWindow = 15;    ///< seconds for which a spike is remembered
inline constexpr double baselineWindow = 20; ///< seconds from which the minimum is taken
inline constexpr double badWindow = 60;      ///< seconds for which a bad sign keeps the badge up
inline constexpr double calmSeconds = badWindow;

inline constexpr const char* popoverOpenedLine = "журнал UI: значок «!» (AirDrop) — открыт popover";

/// The journal line for a change of the badge.
[[nodiscard]] QString line(bool shown, bool services);

} // namespace ZVNetBadgeRules

/// Decides when the toolbar warns of services that share the radio: while they are on and the link has
/// recently misbehaved. The badge never newly appears during a take.
class ZVNetBadgeGate {
public:
    /// Returns `shown()`.
    bool feed(bool services, bool gradeBad, std::optional<double> rttMs, bool recording, double now);
    void reset() { *this = {}; }

    [[nodiscard]] bool shown() const { return shown_; }

    bool operator==(const ZVNetBadgeGate& other) const {
        return shown_ == other.shown_ && lastBadAt_ == other.lastBadAt_;
    }

private:
    struct Sample {
        double time;
        double ms;
    };

    void addSample(double rttMs, double now);

    bool shown_ = false;
    std::deque<Sample> rtts_;
    std::deque<double> spikeTimes_;
    bool inSpike_ = false;
    std::optional<double> lastBadAt_;
};

} // namespace zv
