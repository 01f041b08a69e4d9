// The session's state, and its copy in the secure store.

#include "services/account/account_session.h"

namespace zv {
namespace {

using Kind = ZVAccountError::Kind;

constexpr const char* kSessionKey = "session";

} // namespace

ZVAccountSession::ZVAccountSession(std::shared_ptr<ZVAccountClient> client, std::shared_ptr<ZVSecureStore> store,
                                   ZVAccountClock& clock, LogLine log, RefreshPolicy policy)
    : client_(std::move(client)),
      store_(std::move(store)),
      clock_(clock),
      log_(log ? std::move(log) : [](const QString&) {}),
      policy_(std::move(policy)) {
    loadStoredSession();
    if (tokens_) setState(SignedIn{tokens_->user});
    log_(tokens_ ? "вход: сохранённая сессия есть" : "вход: сохранённой сессии нет");
}

std::optional<ZVUser> ZVAccountSession::user() const {
    const auto* signedIn = std::get_if<SignedIn>(&state());
    return signedIn ? std::optional(signedIn->user) : std::nullopt;
}

void ZVAccountSession::loadStoredSession() {
    try {
        tokens_ = decodeRecord(parseJson(store_->read(kSessionKey).value_or("")), ZVStoredSession::decode);
    } catch (const std::exception&) {
        // The application runs without a keyring too; the item stays for a start at which it can be read.
    }
}

void ZVAccountSession::setState(State state) {
    const QString before = logNameOf(state_.peek());
    const QString after = logNameOf(state);
    state_ = std::move(state);
    if (before != after) log_("вход: " + before + " → " + after);
}

void ZVAccountSession::install(const ZVAuthSession& session) {
    const ZVStoredSession stored{session.user, session.accessToken,  session.accessExpiresAt,
                                 clock_.now(), session.refreshToken, session.refreshExpiresAt};
    persist(stored);
    tokens_ = stored;
    pendingEmail_.reset();
    setState(SignedIn{session.user});
    retryNow();
}

void ZVAccountSession::persist(const ZVStoredSession& session) {
    try {
        store_->write(kSessionKey, dumpJson(session.json()));
    } catch (const std::exception&) {
        log_("хранилище: запись не удалась");
        throw ZVAccountError(Kind::storageFailed);
    }
}

void ZVAccountSession::clearLocal(State state) {
    tokens_.reset();
    pendingEmail_.reset();
    failures_ = 0;
    try {
        store_->remove(kSessionKey);
    } catch (const std::exception&) {
        // The user is signed out here all the same.
    }
    loop_.cancel();
    setState(std::move(state));
}

void ZVAccountSession::signOutUnlessReplaced(const QString& userId) {
    if (!tokens_ || tokens_->user.id == userId) clearLocal(SignedOut{});
}

void ZVAccountSession::updateUser(const ZVUser& user) {
    if (!tokens_ || tokens_->user.id != user.id) return;
    ZVStoredSession updated = *tokens_;
    updated.user = user;
    persist(updated);
    tokens_ = std::move(updated);
    setState(SignedIn{user});
}

void ZVAccountSession::setAvatarVersion(const QString& userId, std::optional<std::int64_t> version) {
    if (!tokens_ || tokens_->user.id != userId) return;
    tokens_->user.avatar = version ? std::optional(ZVAvatarRef{*version}) : std::nullopt;
    try {
        persist(*tokens_);
    } catch (const ZVAccountError&) {
        // The service has the picture; a later read of the account brings the version back.
    }
    setState(SignedIn{tokens_->user});
}

const ZVStoredSession& ZVAccountSession::currentTokens() const {
    if (!tokens_) throw ZVAccountError(Kind::notSignedIn);
    return *tokens_;
}

const ZVStoredSession& ZVAccountSession::tokensOf(const QString& userId) const {
    if (currentTokens().user.id != userId) throw ZVAccountError(Kind::notSignedIn);
    return *tokens_;
}

QString ZVAccountSession::nameOf(ExpiryReason reason) {
    switch (reason) {
    case ExpiryReason::sessionRevoked: return "sessionRevoked";
    case ExpiryReason::tokenInvalid: return "tokenInvalid";
    case ExpiryReason::accountBlocked: break;
    }
    return "accountBlocked";
}

QString ZVAccountSession::logNameOf(const State& state) {
    if (std::holds_alternative<NeedsVerification>(state)) return "ждём код из письма";
    if (std::holds_alternative<SignedIn>(state)) return "вошли";
    if (const auto* expired = std::get_if<Expired>(&state)) return "сессия кончилась (" + nameOf(expired->reason) + ")";
    return "нет входа";
}

} // namespace zv
