#pragma once

#include "runtime/clock.h"
#include "runtime/net/http_message.h"
#include "runtime/net/net_error.h"
#include "runtime/task.h"

#include <cstdint>
#include <filesystem>
#include <functional>

class QSslConfiguration;

namespace zv {

/// Tells the caller how far a request has come. Each may be empty; none may end the request's task.
struct HttpProgress {
    std::function<void(std::int64_t bytes)> onSent;
    /// First with 0 when the head has arrived. `expected` is negative when the length is not declared.
    std::function<void(std::int64_t bytes, std::int64_t expected)> onReceived;
};

/// How connections are made: a small value, to be copied to any thread that has an event loop.
/// Equal sessions on one thread share their connections.
///
/// Certificates are always checked, against the system's authorities and the service profile's. Nothing
/// is cached and no cookie is kept. A 4xx or 5xx is a response; a transport failure throws `NetError`.
/// Cancelling or dropping the task ends the request.
struct HttpSession {
    bool capsTlsAt12 = false;
    Clock* clock = &systemClock(); ///< For the requests' time-outs.

    Task<HttpResponse> data(HttpRequest request, HttpProgress progress = {}) const;

    /// Streams the body into `file`, which is left behind only when a 2xx answer has arrived whole.
    Task<HttpResponse> download(HttpRequest request, std::filesystem::path file, HttpProgress progress = {}) const;

    [[nodiscard]] QSslConfiguration tlsConfiguration() const;

    bool operator==(const HttpSession&) const = default;
};

} // namespace zv
