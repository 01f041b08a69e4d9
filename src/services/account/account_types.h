#pragma once

#include "runtime/clock.h"
#include "runtime/json_record.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

/// The records of the account service. Dates are in seconds since 1970; each `decode` is for `decodeRecord`.
namespace zv {

/// The account's time source; `systemClock()` is the real one.
using ZVAccountClock = Clock;

/// The two applications that share the account code. This one is always `artist`.
enum class ZVAppKind { studio, artist };
enum class ZVLocale { en, ru };
enum class ZVCodePurpose { verifyEmail, resetPassword };

[[nodiscard]] QString rawValue(ZVAppKind kind);
[[nodiscard]] QString rawValue(ZVLocale locale);
[[nodiscard]] QString rawValue(ZVCodePurpose purpose);
[[nodiscard]] std::optional<ZVAppKind> appKindFromRawValue(const QString& text);
[[nodiscard]] std::optional<ZVLocale> localeFromRawValue(const QString& text);
[[nodiscard]] std::optional<ZVCodePurpose> codePurposeFromRawValue(const QString& text);

/// How a date is written: by the service, or in what we store ourselves.
enum class AccountDateForm { rfc3339, secondsSince2001 };

/// This installation, as every sign-in describes it.
struct ZVDeviceInfo {
    QString id;
    QString name;
    QString app;
    QString appVersion;
    QString os;

    [[nodiscard]] static ZVDeviceInfo decode(JsonRecord record);
    [[nodiscard]] Json json() const;
    bool operator==(const ZVDeviceInfo&) const = default;
};

struct ZVAvatarRef {
    std::int64_t version = 0; ///< Every upload gives a new one.

    bool operator==(const ZVAvatarRef&) const = default;
};

struct ZVUser {
    QString id;
    std::optional<QString> email;
    QString name;
    bool emailVerified = false;
    QStringList signIn; ///< The sign-in methods; "password" means that the account has one.
    QString plan;
    std::optional<double> createdAt;
    std::optional<ZVAvatarRef> avatar;
    std::optional<bool> dev;

    [[nodiscard]] bool isDeveloper() const { return dev == true; }

    [[nodiscard]] static ZVUser decode(JsonRecord record) { return decodeWith(record, AccountDateForm::rfc3339); }
    [[nodiscard]] static ZVUser decodeWith(JsonRecord record, AccountDateForm dates);
    [[nodiscard]] Json json(AccountDateForm dates) const;
    bool operator==(const ZVUser&) const = default;
};

/// What a sign-in returns.
struct ZVAuthSession {
    ZVUser user;
    QString accessToken;
    double accessExpiresAt = 0;
    QString refreshToken;
    double refreshExpiresAt = 0;

    [[nodiscard]] static ZVAuthSession decode(JsonRecord record);
    bool operator==(const ZVAuthSession&) const = default;
};

/// What a token refresh returns.
struct ZVRefreshed {
    QString accessToken;
    double accessExpiresAt = 0;
    QString refreshToken; ///< The one to use from now on.

    [[nodiscard]] static ZVRefreshed decode(JsonRecord record);
    bool operator==(const ZVRefreshed&) const = default;
};

/// One of the account's signed-in devices.
struct ZVAccountDevice : ZVDeviceInfo {
    std::optional<double> createdAt;
    std::optional<double> lastSeenAt;
    bool current = false;

    [[nodiscard]] static ZVAccountDevice decode(JsonRecord record);
    bool operator==(const ZVAccountDevice&) const = default;
};

struct ZVSigningKey {
    QString kid;
    QString alg;
    QString publicKey;
    std::optional<double> notAfter;

    [[nodiscard]] static ZVSigningKey decode(JsonRecord record);
    bool operator==(const ZVSigningKey&) const = default;
};

} // namespace zv
