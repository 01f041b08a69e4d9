#pragma once

#include "base/status/link_grade.h"

#include <optional>

namespace zv {

/// Collects the engine's round-trip time and the peer's loss as they arrive, and makes a measure of them.
class ZVLinkFeed {
public:
    std::optional<double> peerLossPct;

    void engine(std::optional<double> rttMs);

    /// Forgets the round-trip time, so that the next session does not begin with a weak core.
    void sessionEnded();

    [[nodiscard]] bool hasEngine() const { return hasEngine_; }
    [[nodiscard]] std::optional<double> rttMs() const { return rttMs_; }

    /// The worse loss of the two sides and the longer round trip of the two links.
    [[nodiscard]] ZVLinkMeasure measure(std::optional<double> ownLossPct, std::optional<double> talkRttMs) const;

    /// A loss snapped down to the nearest threshold of the grading, so that it changes seldom.
    [[nodiscard]] static std::optional<double> lossLevel(std::optional<double> lossPct);

    bool operator==(const ZVLinkFeed&) const = default;

private:
    bool hasEngine_ = false;
    std::optional<double> rttMs_;
    bool hadRtt_ = false;
};

} // namespace zv
