#include "services/signin/google_sign_in.h"

#include "runtime/json.h"

#include <QProcess>
#include <QUrlQuery>

namespace zv {
namespace {

using Failure = ZVIdentityError::Kind;

constexpr double kTokenTimeoutSeconds = 30;
constexpr int kOK = 200;

bool isClientLabelCharacter(QChar c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

/// The first value of the parameter; none when it is missing or has no "=". "error=" is an error all the same.
std::optional<QString> parameter(const QList<std::pair<QString, QString>>& items, const QString& name) {
    for (const auto& [key, value] : items) {
        if (key == name) return value.isNull() ? std::nullopt : std::optional(value);
    }
    return std::nullopt;
}

} // namespace

// Configuration

std::optional<ZVGoogleConfig> ZVGoogleConfig::fromClientID(const QString& clientID) {
    const QString suffix = clientSuffix;
    if (!clientID.endsWith(suffix, Qt::CaseSensitive)) return std::nullopt;
    const QString prefix = clientID.chopped(suffix.size());
    if (prefix.isEmpty() || !std::ranges::all_of(prefix, isClientLabelCharacter)) return std::nullopt;

    QStringList labels = suffix.mid(1).split('.');
    std::ranges::reverse(labels);
    return ZVGoogleConfig{.clientID = clientID, .scheme = labels.join('.') + '.' + prefix};
}

std::optional<ZVGoogleConfig> ZVGoogleConfig::fromProfile(const ServiceProfile& profile) {
    return fromClientID(profile.googleClientId);
}

// The exchange

namespace ZVGoogleOAuth {

QUrl authorizeURL() {
    return QUrl(ServiceProfile::current()->googleAuthorizationEndpoint);
}

QUrl tokenURL() {
    return QUrl(ServiceProfile::current()->googleTokenEndpoint);
}

QString form(const Pairs& pairs) {
    QStringList pieces;
    for (const auto& [key, value] : pairs) {
        pieces << key + '=' + QString::fromLatin1(value.toUtf8().toPercentEncoding("-._~"));
    }
    return pieces.join('&');
}

QUrl authorizationURL(const ZVGoogleConfig& config, const ZVPKCE& pkce, const QString& state,
                      const QString& nonceHash) {
    QUrl url = authorizeURL();
    url.setQuery(form({
                     {"client_id", config.clientID},
                     {"redirect_uri", config.redirectURI()},
                     {"response_type", "code"},
                     {"scope", "openid email profile"},
                     {"code_challenge", pkce.challenge()},
                     {"code_challenge_method", ZVPKCE::method},
                     {"state", state},
                     {"nonce", nonceHash},
                 }),
                 QUrl::StrictMode);
    return url;
}

HttpRequest tokenRequest(const ZVGoogleConfig& config, const QString& code, const QString& verifier) {
    return {
        .url = tokenURL(),
        .method = "POST",
        .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
        .body = form({
                         {"code", code},
                         {"code_verifier", verifier},
                         {"client_id", config.clientID},
                         {"redirect_uri", config.redirectURI()},
                         {"grant_type", "authorization_code"},
                     })
                    .toUtf8(),
        .timeoutSeconds = kTokenTimeoutSeconds,
    };
}

QString code(const QUrl& callback, const ZVGoogleConfig& config, const QString& state) {
    if (callback.scheme().isEmpty() || callback.scheme().toLower() != config.scheme.toLower()) {
        throw ZVIdentityError(Failure::failed);
    }
    const auto items = QUrlQuery(callback).queryItems(QUrl::FullyDecoded);
    if (!callback.isValid() || items.isEmpty()) throw ZVIdentityError(Failure::failed);
    // The state comes first: a forged callback may well claim an error.
    if (!ZVIdentityState::matches(state, parameter(items, "state"))) throw ZVIdentityError(Failure::failed);
    if (const auto error = parameter(items, "error")) {
        throw ZVIdentityError(*error == "access_denied" ? Failure::canceled : Failure::failed);
    }
    const auto code = parameter(items, "code");
    if (!code || code->isEmpty()) throw ZVIdentityError(Failure::failed);
    return *code;
}

std::optional<QString> idToken(const QByteArray& tokenResponse) {
    const auto body = parseJsonObject(tokenResponse);
    const auto token = body ? jsonText(jsonMember(*body, "id_token")) : std::nullopt;
    return token && !token->isEmpty() ? token : std::nullopt;
}

std::optional<QString> name(const QString& idToken) {
    const QStringList pieces = idToken.split('.', Qt::KeepEmptyParts);
    constexpr qsizetype kPiecesOfAToken = 3;
    if (pieces.size() != kPiecesOfAToken) return std::nullopt;
    QString claims = pieces[1];
    claims.replace('-', '+').replace('_', '/');
    while (claims.size() % 4 != 0) claims += '=';
    const auto decoded = QByteArray::fromBase64Encoding(claims.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    const auto object = parseJsonObject(*decoded);
    const auto name = object ? jsonText(jsonMember(*object, "name")) : std::nullopt;
    if (!name) return std::nullopt;
    const QString trimmed = name->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

} // namespace ZVGoogleOAuth

// The browser

bool ZVSystemWebAuth::openInBrowser(const QUrl& page) {
    // The URL is ours and goes as one argument, never through a shell.
    return QProcess::startDetached("xdg-open", {page.toString(QUrl::FullyEncoded)});
}

Task<QUrl> ZVSystemWebAuth::authenticate(QUrl url, QString callbackScheme) {
    finish(attempt_, ZVIdentityError(Failure::canceled));
    const int attempt = ++attempt_;
    const Promise<QUrl> waiter;
    waiter_ = waiter;
    scheme_ = callbackScheme;
    if (!open_(url)) finish(attempt, ZVIdentityError(Failure::failed));
    co_return co_await waiter;
}

void ZVSystemWebAuth::cancel() {
    finish(attempt_, ZVIdentityError(Failure::canceled));
}

bool ZVSystemWebAuth::deliver(const QUrl& callback) {
    if (!waiter_ || callback.scheme().toLower() != scheme_.toLower()) return false;
    finish(attempt_, callback);
    return true;
}

void ZVSystemWebAuth::finish(int attempt, const Outcome& outcome) {
    if (attempt != attempt_ || !waiter_) return;
    const Promise<QUrl> waiter = *std::exchange(waiter_, std::nullopt);
    if (const auto* url = std::get_if<QUrl>(&outcome)) {
        waiter.resolve(*url);
    } else {
        waiter.reject(std::get<ZVIdentityError>(outcome));
    }
}

// The provider

ZVGoogleIdentityProvider::ZVGoogleIdentityProvider(ZVGoogleConfig config, ZVSystemWebAuth::Open open, HttpSession http)
    : config(std::move(config)), web_(std::move(open)), http_(http) {}

std::shared_ptr<ZVGoogleIdentityProvider> ZVGoogleIdentityProvider::fromProfile(const ServiceProfile& profile) {
    const auto config = ZVGoogleConfig::fromProfile(profile);
    return config ? std::make_shared<ZVGoogleIdentityProvider>(*config) : nullptr;
}

Task<ZVIdentityCredential> ZVGoogleIdentityProvider::signIn(QString nonceHash) {
    const int generation = ++generation_;
    const QString state = ZVIdentityRandom::state();
    const ZVPKCE pkce{.verifier = ZVIdentityRandom::nonce()};

    QUrl callback;
    try {
        callback =
            co_await web_.authenticate(ZVGoogleOAuth::authorizationURL(config, pkce, state, nonceHash), config.scheme);
    } catch (const Cancelled&) {
        throw ZVIdentityError(Failure::canceled);
    }
    if (isStale(generation)) throw ZVIdentityError(Failure::canceled);
    const QString code = ZVGoogleOAuth::code(callback, config, state);
    const QString token = co_await redeem(generation, code, pkce.verifier);
    co_return ZVIdentityCredential{.idToken = token, .name = ZVGoogleOAuth::name(token)};
}

Task<QString> ZVGoogleIdentityProvider::redeem(int generation, QString code, QString verifier) {
    HttpResponse answer;
    try {
        answer = co_await http_.data(ZVGoogleOAuth::tokenRequest(config, code, verifier));
    } catch (const std::exception&) {
        throw ZVIdentityError(isStale(generation) ? Failure::canceled : Failure::failed);
    }
    if (isStale(generation)) throw ZVIdentityError(Failure::canceled);
    if (answer.status != kOK) throw ZVIdentityError(Failure::failed);
    const auto token = ZVGoogleOAuth::idToken(answer.body);
    if (!token) throw ZVIdentityError(Failure::failed);
    co_return *token;
}

void ZVGoogleIdentityProvider::cancel() {
    ++generation_;
    web_.cancel();
}

} // namespace zv
