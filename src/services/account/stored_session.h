#pragma once

#include "services/account/account_types.h"

#include <QString>

#include <optional>

namespace zv {

/// The signed-in user and their tokens, as the secure store keeps them. Dates are in seconds since 1970.
struct ZVStoredSession {
    ZVUser user;
    QString accessToken;
    double accessExpiresAt = 0;
    double accessSavedAt = 0; ///< When this device received the access token.
    QString refreshToken;
    std::optional<double> refreshExpiresAt;

    [[nodiscard]] static ZVStoredSession decode(JsonRecord record);
    [[nodiscard]] Json json() const;
    bool operator==(const ZVStoredSession&) const = default;
};

namespace ZVJWT {

struct Times {
    std::optional<double> iat;
    std::optional<double> exp;

    bool operator==(const Times&) const = default;
};

/// What a token says of its own issue and expiry. Nothing is verified: this only plans a refresh.
[[nodiscard]] Times times(const QString& token);

} // namespace ZVJWT
} // namespace zv
