#include "services/account/watched_fetch.h"

#include <algorithm>

namespace zv {
namespace {

constexpr std::int64_t kProgressStepBytes = 1024;

/// Fails an outcome when the upload, or later the answer, stands still for longer than its limit.
class Watchdog {
public:
    Watchdog(Clock& clock, StallLimits limits, std::int64_t uploadBytes)
        : clock_(clock), limits_(limits), uploadBytes_(uploadBytes) {}

    void guard(Promise<HttpResponse> outcome) {
        outcome_ = std::move(outcome);
        if (uploadBytes_ > 0) noteSent(0);
    }

    void noteSent(std::int64_t bytes) {
        if (received_ || std::exchange(sent_, bytes) == bytes) return;
        const double limit = bytes < uploadBytes_ ? limits_.sendStall : 2 * limits_.sendStall;
        failAfter(limit, SendStalled(bytes, uploadBytes_, limit));
    }

    void noteReceived(std::int64_t bytes) {
        const std::int64_t wholeSteps = bytes - bytes % kProgressStepBytes;
        if (std::exchange(received_, wholeSteps) != wholeSteps)
            failAfter(limits_.stall, ResponseStalled(wholeSteps, limits_.stall));
    }

private:
    void failAfter(double seconds, auto error) {
        timer_ = clock_.after(seconds, [this, error] { outcome_.reject(error); });
    }

    Clock& clock_;
    StallLimits limits_;
    std::int64_t uploadBytes_;
    std::optional<std::int64_t> sent_;
    std::optional<std::int64_t> received_; ///< None until the answer's head has come.
    Promise<HttpResponse> outcome_;
    Timer timer_;
};

} // namespace

Task<HttpResponse> watchedFetch(HttpSession session, HttpRequest request, StallLimits limits, Clock& clock) {
    throwIfCancelled();
    // The watchdog must speak before the transport's own time-out does.
    if (!request.body.isEmpty()) request.timeoutSeconds = std::max(request.timeoutSeconds, 3 * limits.sendStall);

    Watchdog watchdog(clock, limits, request.body.size());
    const HttpProgress progress{
        .onSent = [&](std::int64_t bytes) { watchdog.noteSent(bytes); },
        .onReceived = [&](std::int64_t bytes, std::int64_t) { watchdog.noteReceived(bytes); },
    };
    TaskScope transfer;
    const Promise<HttpResponse> outcome = transfer.share(session.data(std::move(request), progress));
    watchdog.guard(outcome);
    co_return co_await outcome;
}

} // namespace zv
