#include "services/account/stored_session.h"

#include "runtime/dates.h"
#include "runtime/encoding.h"

namespace zv {

ZVStoredSession ZVStoredSession::decode(JsonRecord record) {
    const auto refreshExpiry = record.optional<double>("refreshExpiresAt");
    return {
        .user = ZVUser::decodeWith(record.required<JsonRecord>("user"), AccountDateForm::secondsSince2001),
        .accessToken = record.required<QString>("accessToken"),
        .accessExpiresAt = fromSecondsSince2001(record.required<double>("accessExpiresAt")),
        .accessSavedAt = fromSecondsSince2001(record.required<double>("accessSavedAt")),
        .refreshToken = record.required<QString>("refreshToken"),
        .refreshExpiresAt = refreshExpiry ? std::optional(fromSecondsSince2001(*refreshExpiry)) : std::nullopt,
    };
}

Json ZVStoredSession::json() const {
    Json record = {
        {"user", user.json(AccountDateForm::secondsSince2001)},
        {"accessToken", accessToken},
        {"accessExpiresAt", toSecondsSince2001(accessExpiresAt)},
        {"accessSavedAt", toSecondsSince2001(accessSavedAt)},
        {"refreshToken", refreshToken},
    };
    if (refreshExpiresAt) record["refreshExpiresAt"] = toSecondsSince2001(*refreshExpiresAt);
    return record;
}

ZVJWT::Times ZVJWT::times(const QString& token) {
    QString claimsText = token.split('.', Qt::SkipEmptyParts).value(1);
    const auto bytes = parseBase64Url(claimsText.replace('+', '-').replace('/', '_'));
    const auto claims = bytes ? parseJson(*bytes) : std::nullopt;
    return claims ? Times{jsonNumber(*claims, "iat"), jsonNumber(*claims, "exp")} : Times{};
}

} // namespace zv
