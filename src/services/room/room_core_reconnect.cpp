// Returning to the room after a drop.

#include "services/room/room_core.h"

#include <algorithm>

namespace zv {
namespace {

double scheduledWait(std::size_t delayIndex) {
    return delayIndex < ZVRoomCore::retryDelays.size() ? ZVRoomCore::retryDelays[delayIndex] : ZVRoomCore::retryPeriod;
}

} // namespace

void ZVRoomCore::startReconnect() {
    if (!retryTask_.isIdle()) return;
    const bool areForThisRoom = credentials_ && credentials_->host == hostName_ && credentials_->room == room_.peek();
    const auto credentials = areForThisRoom ? credentials_ : credentialStore_.loadCredentials(hostName_, room_.peek());
    if (!credentials) {
        lose();
        return;
    }
    if (watchSystemNetwork) pathWatch_.emplace([this] { networkReturned(); });
    retryTask_.startNow(reconnect(credentials->secret));
}

void ZVRoomCore::stopReconnect() {
    retryTask_.dropAll();
    retrySleep_.reset();
    pathWatch_.reset();
}

Task<> ZVRoomCore::reconnect(QString secret) {
    const Lifetime::Token wanted = intent_.token();
    // Calendar time, because the service's hold runs on while this computer sleeps.
    const double start = clock_.now();
    std::size_t delayIndex = 0;
    std::optional<double> retryAfter;

    for (int attempt = 1;; ++attempt) {
        announce({ZVRoomConnection::reconnecting, attempt});
        if (wanted.expired()) co_return;

        const double wait = scheduledWait(delayIndex++);
        if (retryAfter) {
            co_await clock_.sleep(std::max(wait, *std::exchange(retryAfter, std::nullopt)));
        } else if (co_await waitUnlessNetworkReturns(wait)) {
            delayIndex = 0;
        }

        try {
            const ZVRoomTransport::Opened opened = co_await transport_->connect(hostName_, {.secret = secret});
            stopReconnect();
            attach(opened);
            co_return;
        } catch (const ZVRoomError& error) {
            if (error.kind == ZVRoomError::Kind::unavailable) {
                log_("room: return refused (404)");
                endAsUnavailable();
                co_return;
            }
            retryAfter = error.retryAfter;
        }
        log_(formatText("room: return attempt %d failed", attempt));
        if (clock_.now() - start >= holdTime) break;
    }
    lose();
}

Task<bool> ZVRoomCore::waitUnlessNetworkReturns(double seconds) {
    const Promise<bool> ended;
    const Timer timer = clock_.after(seconds, [ended] { ended.resolve(false); });
    retrySleep_ = ended;
    co_return co_await ended;
}

void ZVRoomCore::networkReturned() {
    if (!retrySleep_ || retrySleep_->isSettled()) return;
    log_("room: сеть вернулась — повтор сразу");
    retrySleep_->resolve(true);
}

} // namespace zv
