#pragma once

#include "runtime/clock.h"
#include "runtime/net/http_session.h"

#include <cstdint>
#include <exception>

/// One attempt at a request, cut when it stops making progress. A filtered network often lets a
/// connection open and then starves it, which no overall time-out tells from a slow line.
namespace zv {

struct StallLimits {
    double stall = 5;      ///< Seconds for a started answer to grow by a KiB.
    double sendStall = 30; ///< Seconds for an upload to move; twice that for the answer to it to begin.
};

struct ResponseStalled : std::exception {
    ResponseStalled(std::int64_t bytes, double limitSeconds) : bytes(bytes), limitSeconds(limitSeconds) {}

    std::int64_t bytes; ///< Received up to the last progress.
    double limitSeconds;
};

struct SendStalled : std::exception {
    SendStalled(std::int64_t sent, std::int64_t total, double limitSeconds)
        : sent(sent), total(total), limitSeconds(limitSeconds) {}

    [[nodiscard]] bool partWay() const { return sent > 0 && sent < total; }

    std::int64_t sent;
    std::int64_t total;
    double limitSeconds; ///< The limit that was exceeded.
};

/// Throws one of the two above, or `NetError`.
Task<HttpResponse> watchedFetch(HttpSession session, HttpRequest request, StallLimits limits, Clock& clock);

} // namespace zv
