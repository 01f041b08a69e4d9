#include "standins/service/account_routes.h"

#include "os/clock.h"
#include "os/crypto.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>

namespace zv::standin {
namespace {

using nlohmann::json;

constexpr double kRefreshLifeSeconds = 90 * 86400;
constexpr qsizetype kShortestPassword = 8;
const Response kDone{204};

QString randomId() {
    return QUuid::createUuid().toString(QUuid::Id128);
}

std::string dateText(double seconds) {
    const auto milliseconds = static_cast<qint64>(seconds * 1000);
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

QString tokenPart(const json& content) {
    return QByteArray::fromStdString(content.dump())
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString required(const Request& request, const char* member) {
    const QString text = request.text(member);
    if (text.isEmpty()) throw apiError(400, "invalid_request");
    return text;
}

QString strongPassword(const Request& request, const char* member) {
    const QString password = required(request, member);
    if (password.size() < kShortestPassword) throw apiError(400, "weak_password");
    return password;
}

json deviceOf(const Request& request) {
    json device = request.json()["device"];
    for (const char* member : {"id", "name", "app", "app_version", "os"}) {
        if (!device.contains(member)) throw apiError(400, "invalid_request");
    }
    return device;
}

json userRecord(const AccountRoutes::Account& account) {
    json methods = json::array();
    if (account.password) methods.push_back("password");
    for (const QString& provider : account.providers) methods.push_back(provider.toStdString());
    json user{{"id", account.id.toStdString()},
              {"email", account.email.toStdString()},
              {"name", account.name.toStdString()},
              {"email_verified", account.verified},
              {"sign_in", methods},
              {"plan", "free"},
              {"created_at", dateText(account.createdAt)}};
    if (!account.avatar.isEmpty()) user["avatar"] = {{"version", account.avatarVersion}};
    if (account.developer) user["dev"] = true;
    return user;
}

} // namespace

Response apiError(int status, const char* code) {
    return Response::json({{"error", {{"code", code}}}}, status);
}

AccountRoutes::AccountRoutes(WebServer& server) : server_(server) {
    addSignInRoutes();
    addSessionRoutes();
    addAccountRoutes();
    addAvatarRoutes();
}

QString AccountRoutes::addAccount(const QString& email, const QString& password, const QString& name) {
    return server_.run([&] {
        Account& account = createAccount(email, name);
        account.password = password;
        account.verified = true;
        return account.id;
    });
}

std::optional<AccountRoutes::Account> AccountRoutes::account(const QString& email) {
    return server_.run([&] { return accounts_.contains(email) ? std::optional(accounts_.at(email)) : std::nullopt; });
}

QString AccountRoutes::mailedCode(const QString& email, const QString& purpose) {
    return account(email).value().mailedCodes.at(purpose);
}

QStringList AccountRoutes::issuedTokens() {
    return server_.run([&] { return issuedTokens_; });
}

void AccountRoutes::enableProvider(const QString& provider, IdentityCheck check) {
    server_.run([&] { providers_[provider] = std::move(check); });
}

void AccountRoutes::advanceTime(double seconds) {
    server_.run([&] { timeOffset_ += seconds; });
}

void AccountRoutes::expireAccessTokens() {
    server_.run([&] {
        for (auto& [text, token] : accessTokens_) token.expiresAt = 0;
    });
}

void AccountRoutes::revokeSessions(const QString& email) {
    server_.run([&] {
        for (Session& session : sessions_) session.revoked |= session.email == email;
    });
}

void AccountRoutes::block(const QString& email) {
    server_.run([&] { accounts_.at(email).blocked = true; });
}

void AccountRoutes::makeDeveloper(const QString& email) {
    server_.run([&] { accounts_.at(email).developer = true; });
}

AccountRoutes::Session& AccountRoutes::sessionOf(const Request& request) {
    const auto token = accessTokens_.find(request.bearerToken());
    if (token == accessTokens_.end()) throw apiError(401, "token_invalid");
    if (now() >= token->second.expiresAt) throw apiError(401, "token_expired");
    requireUsable(*token->second.session);
    return *token->second.session;
}

AccountRoutes::Account& AccountRoutes::accountOf(const Request& request) {
    return accounts_.at(sessionOf(request).email);
}

const AccountRoutes::Account* AccountRoutes::accountWithID(const QString& id) const {
    const auto found = std::ranges::find_if(accounts_, [&](const auto& entry) { return entry.second.id == id; });
    return found == accounts_.end() ? nullptr : &found->second;
}

void AccountRoutes::addSignInRoutes() {
    server_.route("POST", "/v1/auth/register", std::bind_front(&AccountRoutes::registerAccount, this));
    server_.route("POST", "/v1/auth/login", std::bind_front(&AccountRoutes::logIn, this));
    for (const QString provider : {"google", "apple"}) {
        server_.route("POST", "/v1/auth/" + provider,
                      std::bind_front(&AccountRoutes::logInWithProvider, this, provider));
    }
    server_.route("POST", "/v1/auth/verify-email", [this](const Request& request) {
        const QString password = strongPassword(request, "password");
        Account& account = redeemCode(request, "verify_email");
        account.password = password;
        return openSession(account, request);
    });
    server_.route("POST", "/v1/auth/resend-code", [this](const Request& request) {
        mailCode(required(request, "email"), required(request, "purpose"));
        return kDone;
    });
    server_.route("POST", "/v1/auth/password/forgot", [this](const Request& request) {
        mailCode(required(request, "email"), "reset_password");
        return kDone;
    });
    server_.route("POST", "/v1/auth/password/reset", [this](const Request& request) {
        const QString password = strongPassword(request, "new_password");
        Account& account = redeemCode(request, "reset_password");
        account.password = password;
        revokeSessions(account.email);
        return openSession(account, request);
    });
}

void AccountRoutes::addSessionRoutes() {
    server_.route("POST", "/v1/auth/refresh", std::bind_front(&AccountRoutes::refresh, this));
    server_.route("GET", "/v1/auth/keys", [publicKey = os::ed25519PublicKey(os::randomKey())](const Request&) {
        const QByteArray text = QByteArrayView(publicKey).toByteArray().toBase64();
        const json key{{"kid", "stand-in"}, {"alg", "EdDSA"}, {"public_key", text.toStdString()}};
        return Response::json({{"keys", json::array({key})}});
    });
    server_.route("POST", "/v1/auth/logout", [this](const Request& request) {
        sessionOf(request).revoked = true;
        return kDone;
    });
    server_.route("POST", "/v1/auth/logout-all", [this](const Request& request) {
        revokeSessions(sessionOf(request).email);
        return kDone;
    });
    server_.route("GET", "/v1/account/devices", std::bind_front(&AccountRoutes::listDevices, this));
    server_.route("DELETE", "/v1/account/devices/*", [this](const Request& request) {
        const QString email = sessionOf(request).email;
        for (Session& session : sessions_) {
            if (session.revoked || session.email != email ||
                session.device["id"] != request.lastSegment().toStdString())
                continue;
            session.revoked = true;
            return kDone;
        }
        return apiError(404, "not_found");
    });
}

void AccountRoutes::addAccountRoutes() {
    server_.route("GET", "/v1/account",
                  [this](const Request& request) { return Response::json(userRecord(accountOf(request))); });
    server_.route("PATCH", "/v1/account", [this](const Request& request) {
        Account& account = accountOf(request);
        account.name = required(request, "name");
        return Response::json(userRecord(account));
    });
    server_.route("DELETE", "/v1/account", [this](const Request& request) {
        const Account account = accountOf(request);
        if (account.password && account.password != request.text("password"))
            return apiError(401, "invalid_credentials");
        revokeSessions(account.email);
        accounts_.erase(account.email);
        return kDone;
    });
    server_.route("POST", "/v1/auth/password/change", [this](const Request& request) {
        Account& account = accountOf(request);
        if (account.password != request.text("current_password")) return apiError(401, "invalid_credentials");
        account.password = strongPassword(request, "new_password");
        return kDone;
    });
}

void AccountRoutes::addAvatarRoutes() {
    server_.route("PUT", "/v1/account/avatar", [this](const Request& request) {
        Account& account = accountOf(request);
        if (request.header("Content-Type") != "image/jpeg" || request.body.isEmpty())
            return apiError(400, "invalid_request");
        account.avatar = request.body;
        return Response::json({{"version", ++account.avatarVersion}});
    });
    server_.route("GET", "/v1/account/avatar", [this](const Request& request) {
        const Account& account = accountOf(request);
        if (account.avatar.isEmpty()) return apiError(404, "not_found");
        const QByteArray tag = '"' + QByteArray::number(static_cast<qint64>(account.avatarVersion)) + '"';
        return Response{200, account.avatar, {{"Content-Type", "image/jpeg"}, {"ETag", tag}}};
    });
    server_.route("DELETE", "/v1/account/avatar", [this](const Request& request) {
        accountOf(request).avatar.clear();
        return kDone;
    });
}

Response AccountRoutes::registerAccount(const Request& request) {
    const QByteArray key = request.header("Idempotency-Key");
    if (registrationKeys_.contains(key)) return {201};
    const QString email = required(request, "email");
    const QString password = strongPassword(request, "password");
    if (accounts_.contains(email)) return apiError(409, "email_taken");

    createAccount(email, required(request, "name")).password = password;
    mailCode(email, "verify_email");
    if (!key.isEmpty()) registrationKeys_.insert(key);
    return {201};
}

Response AccountRoutes::logIn(const Request& request) {
    const auto found = accounts_.find(required(request, "email"));
    if (found == accounts_.end() || found->second.password != request.text("password")) {
        return apiError(401, "invalid_credentials");
    }
    if (!found->second.verified) return apiError(403, "email_not_verified");
    return openSession(found->second, request);
}

Response AccountRoutes::logInWithProvider(const QString& provider, const Request& request) {
    if (!providers_.contains(provider)) return apiError(404, "not_found");
    const auto email = providers_.at(provider)(required(request, "id_token"), required(request, "nonce"));
    if (!email) return apiError(401, "token_invalid");

    Account& account = accounts_.contains(*email) ? accounts_.at(*email) : createAccount(*email, request.text("name"));
    account.verified = true;
    account.providers.insert(provider);
    return openSession(account, request);
}

Response AccountRoutes::refresh(const Request& request) {
    const auto session = std::ranges::find(sessions_, required(request, "refresh_token"), &Session::refreshToken);
    if (session == sessions_.end() || session->device["id"] != request.text("device_id").toStdString()) {
        return apiError(401, "token_invalid");
    }
    requireUsable(*session);
    return Response::json(issueTokens(*session));
}

Response AccountRoutes::listDevices(const Request& request) {
    const Session& own = sessionOf(request);
    json devices = json::array();
    for (const Session& session : sessions_) {
        if (session.revoked || session.email != own.email) continue;
        json device = session.device;
        device["current"] = &session == &own;
        device["last_seen_at"] = dateText(now());
        devices.push_back(device);
    }
    return Response::json({{"devices", devices}});
}

AccountRoutes::Account& AccountRoutes::createAccount(const QString& email, const QString& name) {
    return accounts_[email] = {.id = randomId(), .email = email, .name = name, .createdAt = now()};
}

/// Like the real service, this does not tell whether the address is known.
void AccountRoutes::mailCode(const QString& email, const QString& purpose) {
    if (!accounts_.contains(email)) return;
    const QString code = QString::number(100'000 + os::randomU64() % 900'000);
    accounts_.at(email).mailedCodes[purpose] = code;
    if (onMail) onMail(email, purpose, code);
}

AccountRoutes::Account& AccountRoutes::redeemCode(const Request& request, const QString& purpose) {
    const auto found = accounts_.find(required(request, "email"));
    if (found == accounts_.end() || found->second.mailedCodes[purpose] != required(request, "code")) {
        throw apiError(400, "code_invalid");
    }
    Account& account = found->second;
    account.mailedCodes.erase(purpose);
    account.verified = true;
    return account;
}

Response AccountRoutes::openSession(const Account& account, const Request& request) {
    if (account.blocked) return apiError(403, "account_blocked");
    sessions_.push_back({account.email, deviceOf(request)});
    json answer = issueTokens(sessions_.back());
    answer["user"] = userRecord(account);
    answer["refresh_expires_at"] = dateText(now() + kRefreshLifeSeconds);
    return Response::json(answer);
}

/// A refresh token is good once: this replaces it.
json AccountRoutes::issueTokens(Session& session) {
    const double issuedAt = now();
    const double expiresAt = issuedAt + kAccessLifeSeconds;
    const QString access =
        tokenPart({{"alg", "EdDSA"}}) + '.' + tokenPart({{"iat", issuedAt}, {"exp", expiresAt}}) + '.' + randomId();
    accessTokens_[access] = {&session, expiresAt};
    session.refreshToken = randomId();
    issuedTokens_ << access << session.refreshToken;
    return {{"access_token", access.toStdString()},
            {"access_expires_at", dateText(expiresAt)},
            {"refresh_token", session.refreshToken.toStdString()}};
}

void AccountRoutes::requireUsable(const Session& session) const {
    if (session.revoked) throw apiError(401, "session_revoked");
    if (accounts_.at(session.email).blocked) throw apiError(403, "account_blocked");
}

double AccountRoutes::now() const {
    return os::unixSeconds() + timeOffset_;
}

} // namespace zv::standin
