/// What only shows once it has lasted, or goes after a while.

#include "session/model/session_model.h"

#include <algorithm>
#include <utility>

namespace zv {
namespace {

constexpr double kSessionTickSeconds = 0.25;
constexpr double kDropTickSeconds = 0.5;
/// These two watches wake a little after their moment.
constexpr double kTalkDotMarginSeconds = 0.02;
constexpr double kServerMarginSeconds = 0.05;
constexpr double kShortestWaitSeconds = 0.001;

} // namespace

Timer SessionModel::wakeAfter(double seconds, Step step) {
    return clock_.after(seconds, [this, step] { (this->*step)(); });
}

bool SessionModel::hasLasted(std::optional<double> since, double seconds, Timer& watch, Step step) {
    if (!since) return false;
    const double remainder = seconds - (clock_.now() - *since);
    if (remainder <= 0) return true;
    // Timers run on uptime and the stamps on calendar time, so a watch can wake before its moment.
    watch = wakeAfter(std::max(remainder, kShortestWaitSeconds), step);
    return false;
}

void SessionModel::scheduleConnectingTick() {
    connectTask_ = wakeAfter(connectingLongSeconds, &SessionModel::connectingTick);
}

void SessionModel::connectingTick() {
    if (hasLasted(unlinkedSince(), connectingLongSeconds, connectTask_, &SessionModel::connectingTick))
        connectingOverdue = true;
}

void SessionModel::scheduleWeakTick() {
    weakTask_ = wakeAfter(weakShowSeconds, &SessionModel::weakTick);
}

void SessionModel::weakTick() {
    if (hasLasted(weakSince(), weakShowSeconds, weakTask_, &SessionModel::weakTick)) weakShown = true;
}

void SessionModel::scheduleTalkDotExpiry() {
    talkDotTask_ = wakeAfter(talkDotHoldSeconds + kTalkDotMarginSeconds, &SessionModel::expireTalkDot);
}

void SessionModel::expireTalkDot() {
    if (hasLasted(talkOffAt_, talkDotHoldSeconds, talkDotTask_, &SessionModel::expireTalkDot)) dropTalkDot();
}

void SessionModel::dropTalkDot() {
    talkDotTask_.cancel();
    talkOffAt_.reset();
    producerTalkDot = false;
}

void SessionModel::scheduleBannerExpiry() {
    bannerTask_ = wakeAfter(savedBannerSeconds, &SessionModel::expireBanner);
}

void SessionModel::expireBanner() {
    if (!hasLasted(savedAt(), savedBannerSeconds, bannerTask_, &SessionModel::expireBanner)) return;
    savedTake = std::nullopt;
    savedAt = std::nullopt;
}

void SessionModel::forgetUnannouncedTake() {
    if (const auto take = std::exchange(takeAtWelcome_, std::nullopt); take && recordingTake() == take)
        recordingTake = std::nullopt;
}

void SessionModel::scheduleSessionTick() {
    sessionTask_ = clock_.every(kSessionTickSeconds, [this] { sessionTick(); });
}

void SessionModel::sessionTick() {
    if (hasLeft()) return;
    sessionSeconds = sessionClock_.feed(producerReachable() || talkUp(), clock_.now());
    if (sessionSeconds() && !sessionTask_.isActive()) scheduleSessionTick();
    gradeTick();
    netBadgeTick();
}

void SessionModel::serverTick() {
    const double now = clock_.now();
    const bool hubLost = !hasLeft() && talk->hubUp == false;
    serverDown = serverWatch_.feed(hubLost, linked(), now);
    const auto remaining = serverWatch_.remaining(now);
    serverTask_ = remaining ? wakeAfter(*remaining + kServerMarginSeconds, &SessionModel::serverTick) : Timer();
}

void SessionModel::dropTick() {
    const ZVDropFacts facts{.reconnecting = !hasLeft() && reconnecting(),
                            .netUp = netUp(),
                            .serverUp = talk->hubUp,
                            .peerInRoom = talkWasPresent_() ? std::optional(talkPresent()) : std::nullopt};
    drop = dropWatch_.feed(facts, clock_.now());
    if (!drop()) {
        dropTask_.cancel();
    } else if (!dropTask_.isActive()) {
        dropTask_ = clock_.every(kDropTickSeconds, [this] { dropTick(); });
    }
}

} // namespace zv
