#include "base/status/link_feed.h"

#include <algorithm>

namespace zv {

void ZVLinkFeed::engine(std::optional<double> rttMs) {
    hasEngine_ = true;
    rttMs_ = rttMs;
    if (rttMs) hadRtt_ = true;
}

void ZVLinkFeed::sessionEnded() {
    rttMs_.reset();
    hadRtt_ = false;
}

ZVLinkMeasure ZVLinkFeed::measure(std::optional<double> ownLossPct, std::optional<double> talkRttMs) const {
    // An absent value is smaller than any present one.
    return {.rttMs = std::max(measured(rttMs_), measured(talkRttMs)),
            .lossPct = std::max(lossLevel(ownLossPct), lossLevel(peerLossPct)),
            .coreWeak = hadRtt_ && !rttMs_};
}

std::optional<double> ZVLinkFeed::lossLevel(std::optional<double> lossPct) {
    using namespace ZVLinkGradeRules;
    if (!measured(lossPct)) return std::nullopt;
    for (const double level : {poorLossPct, poorLossPct * recoverFactor, fairLossPct, fairLossPct * recoverFactor}) {
        if (*lossPct >= level) return level;
    }
    return 0;
}

} // namespace zv
