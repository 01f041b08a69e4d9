// Keeping the access token fresh: before a call, after a refusal, and in the background.

#include "runtime/numbers.h"
#include "runtime/scope_exit.h"
#include "services/account/account_session.h"

#include <algorithm>

namespace zv {
namespace {

using Kind = ZVAccountError::Kind;

constexpr double kPauseWithoutBackoffSeconds = 300;

} // namespace

ZVAccountSession::Plan ZVAccountSession::plan(const ZVStoredSession& session) const {
    const ZVJWT::Times claims = ZVJWT::times(session.accessToken);
    const double exp = claims.exp.value_or(session.accessExpiresAt);
    const double start = claims.iat.value_or(session.accessSavedAt);
    return {start + std::max(0.0, exp - start) * policy_.fraction, exp};
}

Task<> ZVAccountSession::ensureFresh() {
    const Plan times = plan(currentTokens());
    if (clock_.now() < times.due) co_return;
    try {
        co_await refreshShared();
    } catch (const ZVAccountError& error) {
        // While the old token is still valid, the call need not suffer for it.
        if (!error.isTransient() || clock_.now() >= times.exp) throw;
    }
}

Task<ZVAccountSession::Grant> ZVAccountSession::freshGrant() {
    const QString userId = currentTokens().user.id;
    co_await ensureFresh();
    co_return Grant{userId, tokensOf(userId).accessToken};
}

Task<QString> ZVAccountSession::tokenReplacing(Grant expired) {
    // Another refresh may have replaced the token while the call ran.
    if (tokensOf(expired.userId).accessToken == expired.accessToken) co_await refreshShared();
    co_return tokensOf(expired.userId).accessToken;
}

Task<> ZVAccountSession::refreshShared() {
    if (!refreshTask_) refreshTask_ = tasks_.share(performRefresh());
    co_await *refreshTask_;
}

Task<> ZVAccountSession::performRefresh() {
    const ScopeExit finished([this] { refreshTask_.reset(); });
    const QString refreshToken = currentTokens().refreshToken;
    log_("refresh: start (access до конца " + QString::number(saturate(plan(*tokens_).exp - clock_.now())) + " с)");
    try {
        storeRefreshed(refreshToken, co_await client_->refresh(refreshToken));
        log_("refresh: ok");
    } catch (const ZVAccountError& error) {
        log_("refresh: fail " + error.text());
        terminateIfRejected(refreshToken, error);
        throw;
    }
}

void ZVAccountSession::storeRefreshed(const QString& usedRefreshToken, const ZVRefreshed& refreshed) {
    // From the tokens as they are now: the user may have been renamed while the request ran.
    ZVStoredSession renewed = currentTokens();
    if (renewed.refreshToken != usedRefreshToken) throw ZVAccountError(Kind::notSignedIn);
    renewed.accessToken = refreshed.accessToken;
    renewed.accessExpiresAt = refreshed.accessExpiresAt;
    renewed.accessSavedAt = clock_.now();
    renewed.refreshToken = refreshed.refreshToken;
    persist(renewed);
    tokens_ = std::move(renewed);
    failures_ = 0;
}

void ZVAccountSession::terminateIfRejected(const QString& usedRefreshToken, const ZVAccountError& error) {
    // The verdict on an old token says nothing about a newer sign-in.
    if (tokens_ && tokens_->refreshToken != usedRefreshToken) return;
    switch (error.kind) {
    case Kind::tokenInvalid:
    case Kind::tokenExpired: return terminate(ExpiryReason::tokenInvalid);
    case Kind::sessionRevoked: return terminate(ExpiryReason::sessionRevoked);
    case Kind::accountBlocked: return terminate(ExpiryReason::accountBlocked);
    default: return;
    }
}

void ZVAccountSession::terminate(ExpiryReason reason) {
    log_("сессия закончена: " + nameOf(reason));
    clearLocal(Expired{reason});
}

void ZVAccountSession::startBackgroundRefresh() {
    scheduling_ = true;
    loop_.cancel();
    loop_ = tasks_.start(runRefreshLoop());
}

void ZVAccountSession::stopBackgroundRefresh() {
    scheduling_ = false;
    loop_.cancel();
}

void ZVAccountSession::retryNow() {
    failures_ = 0;
    if (scheduling_) startBackgroundRefresh();
}

Task<> ZVAccountSession::runRefreshLoop() {
    throwIfCancelled();
    while (const auto wait = co_await refreshStep()) co_await clock_.sleep(*wait);
}

Task<std::optional<double>> ZVAccountSession::refreshStep() {
    const auto untilDue = [this] { return plan(*tokens_).due - clock_.now(); };
    if (!tokens_) co_return std::nullopt;
    if (const double wait = untilDue(); wait > 0) co_return wait;

    try {
        co_await refreshShared();
    } catch (const ZVAccountError& error) {
        co_return tokens_&& error.isTransient() ? backOff(error) : std::nullopt;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (!tokens_) co_return std::nullopt;
    if (const double wait = untilDue(); wait > 0) co_return wait;
    // A token that is due on arrival, as under a wrong clock, must not be refreshed in a tight loop.
    co_return policy_.backoff.empty() ? kPauseWithoutBackoffSeconds : policy_.backoff.back();
}

std::optional<double> ZVAccountSession::backOff(const ZVAccountError& error) {
    if (++failures_ <= policy_.backoff.size())
        return std::max(policy_.backoff[failures_ - 1], error.retryAfter.value_or(0));
    log_("refresh: сеть так и не вернулась, цикл остановлен");
    return std::nullopt;
}

} // namespace zv
