#pragma once

/// How a camera reaches its host: over every route at once.

#include "runtime/clock.h"
#include "runtime/text.h"
#include "services/camera/pairing/cam_error.h"

#include <QTcpSocket>
#include <vector>

namespace zv {

/// Connects, and tries again for as long as the host may still turn up. Throws `CamError`.
Task<std::unique_ptr<QTcpSocket>> waitReady(QString host, std::uint16_t port, Clock& clock, double timeoutSeconds,
                                            LogLine log);

/// Collects the failures of a race.
class CamRaceFailures {
public:
    /// Notes the exception that is being handled. Gives the error that ends the race at once, if it is one.
    [[nodiscard]] std::exception_ptr noteCurrent();
    /// The one error that says most about a race that nobody won.
    [[nodiscard]] std::exception_ptr condensed() const;

private:
    struct Failure {
        std::exception_ptr error;
        std::optional<CamError::Kind> kind;
        QString text;
    };

    std::vector<Failure> failures_;
};

/// Runs all attempts side by side and gives the first result. The others are cancelled, and any result that
/// they still bring goes to `discard`.
template <class T>
Task<T> firstSuccess(std::vector<Task<T>> attempts, std::function<void(T)> discard) {
    if (attempts.empty()) throw CamError::network("nothing to try");

    const Promise<T> outcome;
    CamRaceFailures failures;
    TaskScope scope;
    const auto race = [&](Task<T> attempt) -> Task<> {
        try {
            T result = co_await attempt;
            outcome.isSettled() ? discard(std::move(result)) : outcome.resolve(std::move(result));
        } catch (...) {
            if (const auto decisive = failures.noteCurrent()) outcome.reject(decisive);
        }
        if (outcome.isSettled()) scope.cancelAll();
    };

    std::vector<Promise<>> ends;
    ends.reserve(attempts.size());
    for (auto& attempt : attempts) ends.push_back(scope.share(race(std::move(attempt))));
    for (const auto& end : ends) co_await end;
    outcome.reject(failures.condensed());
    co_return co_await outcome;
}

} // namespace zv
