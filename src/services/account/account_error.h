#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <optional>

namespace zv {

struct HttpResponse;

/// What every account and service call throws. It has no words for people: each interface chooses
/// its own by the kind.
struct ZVAccountError : std::exception {
    enum class Kind {
        rateLimited,       ///< Perhaps with `retryAfter`.
        serverUnavailable, ///< With `status`.
        unknown,           ///< With `status`, and perhaps `code`.
        invalidRequest,
        invalidCredentials,
        tokenInvalid,
        tokenExpired,
        sessionRevoked,
        emailNotVerified,
        accountBlocked,
        codeInvalid,
        weakPassword,
        notFound,
        emailTaken,
        conflict,
        quotaExceeded,
        serverError,
        offline,
        unreachable,
        malformedResponse,
        notSignedIn,
        storageFailed,
    };

    ZVAccountError(Kind kind) : kind(kind) {}

    /// The error for a failed answer of the service.
    [[nodiscard]] static ZVAccountError from(const std::optional<QString>& code, std::int64_t status,
                                             std::optional<double> retryAfter);
    [[nodiscard]] static ZVAccountError from(const HttpResponse& response);

    /// Whether it may pass by itself, so that trying again later makes sense.
    [[nodiscard]] bool isTransient() const;

    /// The kind's name.
    [[nodiscard]] const char* what() const noexcept override;
    /// For the log: the name with its values.
    [[nodiscard]] QString text() const;

    bool operator==(const ZVAccountError& other) const;

    Kind kind;
    std::optional<double> retryAfter; ///< Seconds.
    std::int64_t status = 0;
    std::optional<QString> code;
};

/// The code in the service's own error body, {"error": {"code": ...}}.
[[nodiscard]] std::optional<QString> serviceErrorCode(const QByteArray& body);

/// For the log: `text()` of an account error, `what()` of any other.
[[nodiscard]] QString errorTextOf(const std::exception& error);

} // namespace zv
