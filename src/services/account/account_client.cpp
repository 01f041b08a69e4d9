#include "services/account/account_client.h"

#include "runtime/encoding.h"
#include "runtime/net/url_parts.h"
#include "runtime/numbers.h"

#include <QRegularExpression>
#include <QUuid>

namespace zv {
namespace {

using Kind = ZVAccountError::Kind;

constexpr double kRequestTimeoutSeconds = 30;
constexpr std::nullptr_t kNoBody = nullptr;

auto decoded(const HttpResponse& response, auto decode) {
    auto record = decodeRecord(parseJson(response.body), decode);
    if (!record) throw ZVAccountError(Kind::malformedResponse);
    return std::move(*record);
}

std::optional<std::int64_t> versionInTag(const QByteArray& entityTag) {
    static const QRegularExpression wrapping(R"(\A[" ]+|[" ]+\z)");
    return parseInteger(QString::fromLatin1(entityTag).remove(wrapping));
}

} // namespace

ZVAccountClient::ZVAccountClient(std::shared_ptr<ZVApiRoute> route, Device device, LogLine log)
    : route_(std::move(route)), device_(std::move(device)), log_(std::move(log)) {}

ZVAccountClient::ZVAccountClient(const QUrl& baseURL, std::optional<HttpSession> urlSession, Device device, LogLine log)
    : ZVAccountClient(ZVApiRoute::fixed(baseURL, urlSession), std::move(device), std::move(log)) {}

Task<> ZVAccountClient::registerAccount(QString email, QString password, QString name, ZVLocale locale) {
    HttpRequest registration =
        request("POST", "/auth/register",
                Json{{"email", email}, {"locale", rawValue(locale)}, {"name", name}, {"password", password}});
    const os::Digest digest = os::sha256(byteSpan(registration.body));
    if (!registerKey_ || registerKey_->bodyDigest != digest)
        registerKey_ = {digest, QUuid::createUuid().toByteArray(QUuid::WithoutBraces)};
    const QByteArray key = registerKey_->key;
    registration.headers.set("Idempotency-Key", key);

    co_await perform(registration, kWaitedOnLimits);
    if (registerKey_ && registerKey_->key == key) registerKey_.reset();
}

Task<ZVAuthSession> ZVAccountClient::verifyEmail(QString email, QString code, QString password) {
    return signIn("/auth/verify-email", {{"code", code}, {"email", email}, {"password", password}});
}

Task<> ZVAccountClient::resendCode(QString email, ZVCodePurpose purpose) {
    co_await perform(request("POST", "/auth/resend-code", Json{{"email", email}, {"purpose", rawValue(purpose)}}),
                     kWaitedOnLimits);
}

Task<ZVAuthSession> ZVAccountClient::login(QString email, QString password) {
    return signIn("/auth/login", {{"email", email}, {"password", password}});
}

Task<> ZVAccountClient::forgotPassword(QString email) {
    co_await perform(request("POST", "/auth/password/forgot", Json{{"email", email}}), kWaitedOnLimits);
}

Task<ZVAuthSession> ZVAccountClient::resetPassword(QString email, QString code, QString newPassword) {
    return signIn("/auth/password/reset", {{"code", code}, {"email", email}, {"new_password", newPassword}});
}

Task<ZVAuthSession> ZVAccountClient::loginApple(QString idToken, QString nonce, std::optional<QString> name) {
    return loginProvider("/auth/apple", std::move(idToken), std::move(nonce), std::move(name));
}

Task<ZVAuthSession> ZVAccountClient::loginGoogle(QString idToken, QString nonce, std::optional<QString> name) {
    return loginProvider("/auth/google", std::move(idToken), std::move(nonce), std::move(name));
}

Task<bool> ZVAccountClient::providerEnabled(QString provider) {
    try {
        co_await perform(request("POST", "/auth/" + provider, Json::object()));
    } catch (const ZVAccountError& error) {
        if (error.kind == Kind::notFound || (error.kind == Kind::unknown && error.status == 404)) co_return false;
        // An endpoint that turns the empty body down is there.
        if (error.kind != Kind::invalidRequest) throw;
    }
    co_return true;
}

Task<ZVRefreshed> ZVAccountClient::refresh(QString refreshToken) {
    const Json body = {{"device_id", device_().id}, {"refresh_token", refreshToken}};
    co_return decoded(co_await perform(request("POST", "/auth/refresh", body)), ZVRefreshed::decode);
}

Task<std::vector<ZVSigningKey>> ZVAccountClient::keys() {
    const HttpResponse response = co_await perform(request("GET", "/auth/keys", kNoBody));
    co_return decoded(response, [](JsonRecord body) { return body.list("keys", ZVSigningKey::decode); });
}

Task<> ZVAccountClient::logout(QString access) {
    co_await perform(request("POST", "/auth/logout", kNoBody, access));
}

Task<> ZVAccountClient::logoutAll(QString access) {
    co_await perform(request("POST", "/auth/logout-all", kNoBody, access));
}

Task<> ZVAccountClient::changePassword(QString access, QString current, QString newPassword) {
    co_await perform(request("POST", "/auth/password/change",
                             Json{{"current_password", current}, {"new_password", newPassword}}, access));
}

Task<ZVUser> ZVAccountClient::account(QString access) {
    co_return decoded(co_await perform(request("GET", "/account", kNoBody, access)), ZVUser::decode);
}

Task<ZVUser> ZVAccountClient::patchAccount(QString access, QString name) {
    co_return decoded(co_await perform(request("PATCH", "/account", Json{{"name", name}}, access)), ZVUser::decode);
}

Task<> ZVAccountClient::deleteAccount(QString access, std::optional<QString> password) {
    Json body = Json::object();
    if (password) body["password"] = *password;
    co_await perform(request("DELETE", "/account", body, access));
}

Task<std::vector<ZVAccountDevice>> ZVAccountClient::devices(QString access) {
    const HttpResponse response = co_await perform(request("GET", "/account/devices", kNoBody, access));
    co_return decoded(response, [](JsonRecord body) { return body.list("devices", ZVAccountDevice::decode); });
}

Task<> ZVAccountClient::deleteDevice(QString access, QString id) {
    // Another device chose this id. A server resolves these two, and ".." would name the account itself.
    if (id == "." || id == "..") throw ZVAccountError(Kind::invalidRequest);
    co_await perform(request("DELETE", "/account/devices/" + escapedPathSegment(id), kNoBody, access));
}

Task<std::int64_t> ZVAccountClient::putAvatar(QString access, QByteArray jpeg) {
    HttpRequest upload = request("PUT", "/account/avatar", kNoBody, access);
    upload.headers.set("Content-Type", "image/jpeg");
    upload.body = std::move(jpeg);
    co_return decoded(co_await perform(upload), [](JsonRecord body) { return body.required<std::int64_t>("version"); });
}

Task<ZVAccountClient::Avatar> ZVAccountClient::getAvatar(QString access) {
    const HttpResponse response = co_await perform(request("GET", "/account/avatar", kNoBody, access));
    const auto version = versionInTag(response.headers.value("ETag").value_or(""));
    if (!version || response.body.isEmpty()) throw ZVAccountError(Kind::malformedResponse);
    co_return Avatar{response.body, *version};
}

Task<> ZVAccountClient::deleteAvatar(QString access) {
    co_await perform(request("DELETE", "/account/avatar", kNoBody, access));
}

HttpRequest ZVAccountClient::request(const QByteArray& method, const QString& path, const Json& body,
                                     const std::optional<QString>& access) const {
    const QUrl url(withoutTrailingSlashes(baseURL().toString(QUrl::FullyEncoded)) + path, QUrl::StrictMode);
    if (!url.isValid()) throw ZVAccountError(Kind::invalidRequest);

    HttpRequest result{.url = url,
                       .method = method,
                       .headers = {{"Accept", "application/json"}},
                       .timeoutSeconds = kRequestTimeoutSeconds};
    if (access) result.headers.set("Authorization", "Bearer " + access->toUtf8());
    if (!body.is_null()) {
        result.headers.set("Content-Type", "application/json");
        result.body = dumpJson(body);
    }
    return result;
}

Task<HttpResponse> ZVAccountClient::perform(HttpRequest request, std::optional<StallLimits> limits) {
    const QString tag = request.method + ' ' + request.url.path();
    HttpResponse response = co_await route_->data(std::move(request), tag, log_, limits);
    if (log_) log_(tag + " → " + QString::number(response.status));
    if (!response.isSuccess()) throw ZVAccountError::from(response);
    co_return response;
}

Task<ZVAuthSession> ZVAccountClient::signIn(QString path, Json body) {
    body["device"] = device_().json();
    co_return decoded(co_await perform(request("POST", path, body), kWaitedOnLimits), ZVAuthSession::decode);
}

Task<ZVAuthSession> ZVAccountClient::loginProvider(QString path, QString idToken, QString nonce,
                                                   std::optional<QString> name) {
    Json body = {{"id_token", idToken}, {"nonce", nonce}};
    if (name) body["name"] = *name;
    return signIn(std::move(path), std::move(body));
}

} // namespace zv
