#include "engine/session/network/weak_link.h"

#include "engine/util/cycle_code.h"
namespace zv::network {
namespace {

constexpr double kThinMarginMs = 25;
constexpr double kSlowRoundTripMs = 400;
constexpr double kLateStatusMs = 250;
constexpr double kHoldSeconds = 3;

} // namespace

ZV_ROUND_CODE int weakLinkReasons(const zv_pc_snap& snapshot) {
    if (!snapshot.anchored) return snapshot.peer_linked && !snapshot.stat_no_welcome ? weak_reason::linkLost : 0;
    int reasons = 0;
    if (snapshot.peer_x17_bits) reasons |= weak_reason::producerTrouble;
    if (snapshot.live && snapshot.margin_ms >= 0 && snapshot.margin_ms < kThinMarginMs)
        reasons |= weak_reason::thinMargin;
    if (snapshot.e_rtt > kSlowRoundTripMs) reasons |= weak_reason::slowRoundTrip;
    if (snapshot.stat_delay_ms > kLateStatusMs || snapshot.peer_x9_ms > kLateStatusMs)
        reasons |= weak_reason::lateStatus;
    return reasons;
}

ZV_ROUND_CODE bool WeakLinkHold::update(int reasons, double nowSeconds) {
    if (reasons != 0) {
        goodSince_.reset();
        return weak_ = true;
    }
    if (!goodSince_) goodSince_ = nowSeconds;
    return weak_ = weak_ && nowSeconds - *goodSince_ < kHoldSeconds;
}

} // namespace zv::network
