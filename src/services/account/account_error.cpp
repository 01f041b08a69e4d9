#include "services/account/account_error.h"

#include "runtime/json.h"
#include "runtime/net/http_message.h"

#include <algorithm>
#include <tuple>

namespace zv {
namespace {

using Kind = ZVAccountError::Kind;

struct KindNames {
    Kind kind;
    const char* name;
    const char* serviceCode = nullptr; ///< Of an answer below 500.
};

constexpr KindNames kKinds[] = {
    {Kind::rateLimited, "rateLimited", "rate_limited"},
    {Kind::serverUnavailable, "serverUnavailable"},
    {Kind::unknown, "unknown"},
    {Kind::invalidRequest, "invalidRequest", "invalid_request"},
    {Kind::invalidCredentials, "invalidCredentials", "invalid_credentials"},
    {Kind::tokenInvalid, "tokenInvalid", "token_invalid"},
    {Kind::tokenExpired, "tokenExpired", "token_expired"},
    {Kind::sessionRevoked, "sessionRevoked", "session_revoked"},
    {Kind::emailNotVerified, "emailNotVerified", "email_not_verified"},
    {Kind::accountBlocked, "accountBlocked", "account_blocked"},
    {Kind::codeInvalid, "codeInvalid", "code_invalid"},
    {Kind::weakPassword, "weakPassword", "weak_password"},
    {Kind::notFound, "notFound", "not_found"},
    {Kind::emailTaken, "emailTaken", "email_taken"},
    {Kind::conflict, "conflict", "conflict"},
    {Kind::quotaExceeded, "quotaExceeded", "quota_exceeded"},
    {Kind::serverError, "serverError"},
    {Kind::offline, "offline"},
    {Kind::unreachable, "unreachable"},
    {Kind::malformedResponse, "malformedResponse"},
    {Kind::notSignedIn, "notSignedIn"},
    {Kind::storageFailed, "storageFailed"},
};

Kind kindOf(const std::optional<QString>& code, std::int64_t status) {
    if (status >= 500) return status == 500 && code == "server_error" ? Kind::serverError : Kind::serverUnavailable;
    for (const KindNames& names : kKinds) {
        if (names.serviceCode && code == names.serviceCode) return names.kind;
    }
    return status == 429 ? Kind::rateLimited : Kind::unknown;
}

} // namespace

ZVAccountError ZVAccountError::from(const std::optional<QString>& code, std::int64_t status,
                                    std::optional<double> retryAfter) {
    ZVAccountError error(kindOf(code, status));
    if (error.kind == Kind::rateLimited) error.retryAfter = retryAfter;
    if (error.kind == Kind::serverUnavailable || error.kind == Kind::unknown) error.status = status;
    if (error.kind == Kind::unknown) error.code = code;
    return error;
}

ZVAccountError ZVAccountError::from(const HttpResponse& response) {
    return from(serviceErrorCode(response.body), response.status, response.retryAfter());
}

bool ZVAccountError::isTransient() const {
    return kind == Kind::rateLimited || kind == Kind::serverUnavailable || kind == Kind::serverError ||
           kind == Kind::offline || kind == Kind::unreachable;
}

const char* ZVAccountError::what() const noexcept {
    return std::ranges::find(kKinds, kind, &KindNames::kind)->name;
}

QString ZVAccountError::text() const {
    QStringList values;
    if (retryAfter) values << formatText("%g", *retryAfter);
    if (status != 0) values << QString::number(status);
    if (code) values << *code;
    return values.isEmpty() ? what() : what() + ('(' + values.join(", ") + ')');
}

bool ZVAccountError::operator==(const ZVAccountError& other) const {
    return std::tie(kind, retryAfter, status, code) == std::tie(other.kind, other.retryAfter, other.status, other.code);
}

std::optional<QString> serviceErrorCode(const QByteArray& body) {
    return jsonText(jsonMember(parseJson(body).value_or(Json()), "error"), "code");
}

QString errorTextOf(const std::exception& error) {
    const auto* accountError = dynamic_cast<const ZVAccountError*>(&error);
    return accountError ? accountError->text() : QString::fromUtf8(error.what());
}

} // namespace zv
