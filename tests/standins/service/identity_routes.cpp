#include "standins/service/identity_routes.h"

#include "os/crypto.h"

#include <QUrlQuery>

namespace zv::standin {
namespace {

QByteArray digest(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const auto sum = os::sha256({reinterpret_cast<const std::uint8_t*>(utf8.data()), std::size_t(utf8.size())});
    return {reinterpret_cast<const char*>(sum.data()), qsizetype(sum.size())};
}

QString base64url(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString randomText() {
    QByteArray bytes(24, '\0');
    os::randomBytes({reinterpret_cast<std::uint8_t*>(bytes.data()), std::size_t(bytes.size())});
    return base64url(bytes);
}

} // namespace

IdentityRoutes::IdentityRoutes(WebServer& server, AccountRoutes& accounts, QString clientId)
    : server_(server), clientId_(std::move(clientId)) {
    server_.route("GET", "/authorize", [this](const Request& request) { return authorize(request); });
    server_.route("POST", "/token", [this](const Request& request) { return redeem(request); });
    accounts.enableProvider("google",
                            [this](const QString& idToken, const QString& nonce) { return check(idToken, nonce); });
}

void IdentityRoutes::signInAs(const QString& email, const QString& name, Consent consent) {
    server_.run([&] {
        email_ = email;
        name_ = name;
        consent_ = consent;
    });
}

QString IdentityRoutes::lastRefusal() {
    return server_.run([&] { return lastRefusal_; });
}

int IdentityRoutes::tokensIssued() {
    return server_.run([&] { return static_cast<int>(tokens_.size()); });
}

Response IdentityRoutes::refuse(const QString& why, const QString& code) {
    lastRefusal_ = why;
    return Response::json({{"error", code.toStdString()}, {"error_description", why.toStdString()}}, 400);
}

Response IdentityRoutes::authorize(const Request& request) {
    const QUrlQuery& query = request.query;
    const auto value = [&](const char* key) { return query.queryItemValue(key, QUrl::FullyDecoded); };
    if (value("client_id") != clientId_) return refuse("unknown client");
    if (value("response_type") != "code") return refuse("response_type");
    if (!value("scope").split(' ').contains("openid")) return refuse("scope");
    if (value("code_challenge_method") != "S256" || value("code_challenge").size() != 43) return refuse("challenge");
    if (value("state").isEmpty() || value("nonce").isEmpty()) return refuse("state or nonce");

    const QString redirect = value("redirect_uri");
    QUrlQuery answer;
    if (consent_ == Consent::deny) {
        answer.addQueryItem("error", "access_denied");
    } else {
        const QString code = randomText();
        grants_[code] = {value("code_challenge"), redirect, value("nonce"), email_, name_};
        answer.addQueryItem("code", code);
    }
    answer.addQueryItem("state", value("state"));
    QUrl back(redirect);
    back.setQuery(answer);
    // A page that sends the browser on: a redirect to a scheme of the desktop's own would end a plain client.
    const QByteArray link = back.toEncoded();
    return {200,
            "<a href=\"" + QString::fromLatin1(link).toHtmlEscaped().toLatin1() + "\">Continue</a>",
            {{"Refresh", "0; url=" + link}}};
}

Response IdentityRoutes::redeem(const Request& request) {
    const QUrlQuery form(QString::fromUtf8(request.body));
    const auto value = [&](const char* key) { return form.queryItemValue(key, QUrl::FullyDecoded); };
    if (request.header("content-type") != "application/x-www-form-urlencoded") return refuse("content type");
    if (value("grant_type") != "authorization_code") return refuse("grant_type");
    const auto found = grants_.find(value("code"));
    if (found == grants_.end()) return refuse("unknown or used code", "invalid_grant");
    const Grant grant = found->second;
    grants_.erase(found);
    if (value("client_id") != clientId_) return refuse("unknown client", "invalid_client");
    if (value("redirect_uri") != grant.redirect) return refuse("redirect_uri", "invalid_grant");
    if (base64url(digest(value("code_verifier"))) != grant.challenge) return refuse("code_verifier", "invalid_grant");

    const nlohmann::json claims = {{"aud", clientId_.toStdString()},
                                   {"email", grant.email.toStdString()},
                                   {"name", grant.name.toStdString()},
                                   {"nonce", grant.nonce.toStdString()}};
    const QString token = base64url(R"({"alg":"HS256"})") + '.' + base64url(QByteArray::fromStdString(claims.dump())) +
                          '.' + randomText();
    tokens_[token] = grant;
    return Response::json({{"id_token", token.toStdString()}, {"token_type", "Bearer"}});
}

std::optional<QString> IdentityRoutes::check(const QString& idToken, const QString& nonce) {
    // The application was handed the nonce's hash, and the provider put that into the token.
    const auto found = tokens_.find(idToken);
    if (found == tokens_.end() || found->second.nonce != QString::fromLatin1(digest(nonce).toHex())) {
        return std::nullopt;
    }
    return found->second.email;
}

} // namespace zv::standin
