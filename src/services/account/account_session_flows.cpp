// Signing up, in and out, and the operations on the account.

#include "services/account/account_journal.h"
#include "services/account/account_session.h"

namespace zv {
namespace {

using Kind = ZVAccountError::Kind;

bool isOfKind(const std::exception& error, Kind kind) {
    const auto* accountError = dynamic_cast<const ZVAccountError*>(&error);
    return accountError && accountError->kind == kind;
}

} // namespace

Task<bool> ZVAccountSession::registerAccount(QString email, QString password, QString name, ZVLocale locale) {
    try {
        co_await client_->registerAccount(email, password, name, locale);
        awaitVerification(email);
        co_return false;
    } catch (const ZVAccountError& error) {
        if (error.kind != Kind::emailTaken && error.kind != Kind::conflict) throw;
    }
    co_return co_await continueAsLogin(email, password);
}

/// Somebody who registers an address that is taken has most likely registered it before.
Task<bool> ZVAccountSession::continueAsLogin(QString email, QString password) {
    try {
        co_await login(email, password);
        co_return true;
    } catch (const ZVAccountError& error) {
        if (error.kind == Kind::emailNotVerified) co_return false;
        if (error.kind == Kind::invalidCredentials) throw ZVAccountError(Kind::emailTaken);
        throw;
    }
}

Task<> ZVAccountSession::login(QString email, QString password) {
    const QString masked = ZVAccountJournal::maskEmail(email);
    log_("вход паролем: start " + masked);
    try {
        install(co_await client_->login(email, password));
        log_("вход паролем: ok " + masked);
    } catch (const std::exception& error) {
        if (isOfKind(error, Kind::emailNotVerified)) {
            log_("вход паролем: почта не подтверждена " + masked);
            awaitVerification(email);
        } else {
            log_("вход паролем: fail " + errorTextOf(error) + ' ' + masked);
        }
        throw;
    }
}

void ZVAccountSession::awaitVerification(const QString& email) {
    pendingEmail_ = email;
    setState(NeedsVerification{email});
}

QString ZVAccountSession::addressToVerify(const std::optional<QString>& given) const {
    if (!given && !pendingEmail_) throw ZVAccountError(Kind::invalidRequest);
    return given ? *given : *pendingEmail_;
}

Task<> ZVAccountSession::verifyEmail(std::optional<QString> email, QString code, QString password) {
    install(co_await client_->verifyEmail(addressToVerify(email), code, password));
}

Task<> ZVAccountSession::resendCode(std::optional<QString> email, ZVCodePurpose purpose) {
    co_await client_->resendCode(addressToVerify(email), purpose);
}

void ZVAccountSession::cancelVerification() {
    if (!std::holds_alternative<NeedsVerification>(state_.peek())) return;
    pendingEmail_.reset();
    setState(SignedOut{});
}

Task<> ZVAccountSession::forgotPassword(QString email) {
    return client_->forgotPassword(std::move(email));
}

Task<> ZVAccountSession::resetPassword(QString email, QString code, QString newPassword) {
    install(co_await client_->resetPassword(email, code, newPassword));
}

Task<> ZVAccountSession::loginApple(QString idToken, QString nonce, std::optional<QString> name) {
    install(co_await client_->loginApple(idToken, nonce, name));
}

Task<> ZVAccountSession::loginGoogle(QString idToken, QString nonce, std::optional<QString> name) {
    install(co_await client_->loginGoogle(idToken, nonce, name));
}

Task<bool> ZVAccountSession::providerEnabled(QString provider) {
    return client_->providerEnabled(std::move(provider));
}

Task<> ZVAccountSession::logout() {
    const std::optional<ZVStoredSession> leaving = tokens_;
    clearLocal(SignedOut{});
    try {
        if (leaving) co_await client_->logout(leaving->accessToken);
    } catch (const std::exception&) {
        log_("logout: сервер не подтвердил");
    }
}

Task<> ZVAccountSession::logoutAll() {
    const QString userId = currentTokens().user.id;
    co_await authorized([&](QString access) { return client_->logoutAll(access); });
    signOutUnlessReplaced(userId);
}

Task<> ZVAccountSession::deleteAccount(std::optional<QString> password) {
    const QString userId = currentTokens().user.id;
    co_await authorized([&](QString access) { return client_->deleteAccount(access, password); });
    signOutUnlessReplaced(userId);
}

Task<> ZVAccountSession::changePassword(QString current, QString newPassword) {
    co_await authorized([&](QString access) { return client_->changePassword(access, current, newPassword); });
}

Task<ZVUser> ZVAccountSession::refreshAccount() {
    const ZVUser user = co_await authorized([&](QString access) { return client_->account(access); });
    updateUser(user);
    co_return user;
}

Task<ZVUser> ZVAccountSession::rename(QString name) {
    const ZVUser user = co_await authorized([&](QString access) { return client_->patchAccount(access, name); });
    updateUser(user);
    co_return user;
}

Task<std::int64_t> ZVAccountSession::putAvatar(QByteArray jpeg) {
    try {
        const QString userId = currentTokens().user.id;
        const std::int64_t version =
            co_await authorized([&](QString access) { return client_->putAvatar(access, jpeg); });
        setAvatarVersion(userId, version);
        log_("avatar put ok size=" + QString::number(jpeg.size()));
        co_return version;
    } catch (...) {
        log_("avatar put failed size=" + QString::number(jpeg.size()));
        throw;
    }
}

Task<ZVAccountClient::Avatar> ZVAccountSession::fetchAvatar() {
    try {
        const auto avatar = co_await authorized([&](QString access) { return client_->getAvatar(access); });
        log_("avatar get ok size=" + QString::number(avatar.jpeg.size()));
        co_return avatar;
    } catch (...) {
        log_("avatar get failed");
        throw;
    }
}

Task<> ZVAccountSession::deleteAvatar() {
    try {
        const QString userId = currentTokens().user.id;
        co_await authorized([&](QString access) { return client_->deleteAvatar(access); });
        setAvatarVersion(userId, std::nullopt);
        log_("avatar delete ok");
    } catch (...) {
        log_("avatar delete failed");
        throw;
    }
}

Task<std::vector<ZVAccountDevice>> ZVAccountSession::devices() {
    return authorized([this](QString access) { return client_->devices(access); });
}

Task<> ZVAccountSession::deleteDevice(QString id) {
    return authorized([this, id](QString access) { return client_->deleteDevice(access, id); });
}

Task<std::vector<ZVSigningKey>> ZVAccountSession::keys() {
    return client_->keys();
}

} // namespace zv
