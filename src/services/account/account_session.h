#pragma once

#include "runtime/keyring/secure_store.h"
#include "runtime/observation.h"
#include "runtime/task.h"
#include "services/account/account_client.h"
#include "services/account/stored_session.h"

#include <QByteArray>
#include <QString>

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace zv {

/// Who is signed in, every account operation, and the only way to an access token: `authorized`.
///
/// Main thread only. Operations throw `ZVAccountError`, or the secure store's error when the device's
/// identifier cannot be had. They are not serialised against each other, but an answer that arrives
/// after another user has signed in changes nothing. The session must outlive the tasks that it returns.
class ZVAccountSession {
public:
    enum class ExpiryReason { sessionRevoked, tokenInvalid, accountBlocked };

    struct SignedOut {
        bool operator==(const SignedOut&) const = default;
    };
    /// The code from the e-mail is due.
    struct NeedsVerification {
        QString email;
        bool operator==(const NeedsVerification&) const = default;
    };
    struct SignedIn {
        ZVUser user;
        bool operator==(const SignedIn&) const = default;
    };
    /// The service ended the session.
    struct Expired {
        ExpiryReason reason;
        bool operator==(const Expired&) const = default;
    };
    using State = std::variant<SignedOut, NeedsVerification, SignedIn, Expired>;

    struct RefreshPolicy {
        double fraction = 0.8; ///< The share of a token's life after which it is replaced.
        std::vector<double> backoff = {5, 15, 45, 120, 300}; ///< Seconds to wait after each transient failure.
    };

    /// Starts from the stored session, if there is one; only the first refresh finds out whether it is still good.
    ZVAccountSession(std::shared_ptr<ZVAccountClient> client, std::shared_ptr<ZVSecureStore> store,
                     ZVAccountClock& clock, LogLine log, RefreshPolicy policy);

    /// Observable, as is `user`.
    [[nodiscard]] const State& state() const { return state_(); }
    /// None unless the state is `SignedIn`.
    [[nodiscard]] std::optional<ZVUser> user() const;
    [[nodiscard]] ZVAccountClient& client() const { return *client_; }

    // Signing in and out

    /// True when the address was already the user's, and the call ended signed in.
    Task<bool> registerAccount(QString email, QString password, QString name, ZVLocale locale);
    Task<> login(QString email, QString password);
    /// Without an address, these two use the one that waits for its code.
    Task<> verifyEmail(std::optional<QString> email, QString code, QString password);
    Task<> resendCode(std::optional<QString> email, ZVCodePurpose purpose);
    void cancelVerification();
    Task<> forgotPassword(QString email);
    Task<> resetPassword(QString email, QString code, QString newPassword);
    Task<> loginApple(QString idToken, QString nonce, std::optional<QString> name);
    Task<> loginGoogle(QString idToken, QString nonce, std::optional<QString> name);
    Task<bool> providerEnabled(QString provider);
    /// Signs out here first, whatever the service will answer. Never fails.
    Task<> logout();
    Task<> logoutAll();

    // The account

    Task<> changePassword(QString current, QString newPassword);
    Task<ZVUser> refreshAccount();
    Task<ZVUser> rename(QString name);
    Task<> deleteAccount(std::optional<QString> password);
    Task<std::int64_t> putAvatar(QByteArray jpeg);
    Task<ZVAccountClient::Avatar> fetchAvatar();
    Task<> deleteAvatar();
    Task<std::vector<ZVAccountDevice>> devices();
    Task<> deleteDevice(QString id);
    Task<std::vector<ZVSigningKey>> keys();

    // Tokens

    /// Runs `call`, which takes the access token and returns a task. The token is refreshed first when it is
    /// due. When the call throws `tokenExpired`, it runs once more with a new token of the same user.
    template <std::invocable<QString> Call>
    std::invoke_result_t<Call&, QString> authorized(Call call) {
        const Grant grant = co_await freshGrant();
        try {
            co_return co_await call(grant.accessToken);
        } catch (const ZVAccountError& error) {
            if (error.kind != ZVAccountError::Kind::tokenExpired) throw;
        }
        co_return co_await call(co_await tokenReplacing(grant));
    }

    /// Joins the refresh in flight, or starts one. That refresh is never cancelled.
    Task<> refreshShared();
    /// Keeps the token fresh even while no call is made, through later sign-ins too.
    void startBackgroundRefresh();
    void stopBackgroundRefresh();
    /// For a wake or a change of network: forgets the failures and tries again at once.
    void retryNow();
    /// One step of the background loop: the seconds until the next, or none to end it.
    Task<std::optional<double>> refreshStep();

private:
    struct Grant {
        QString userId;
        QString accessToken;
    };
    /// When an access token should be replaced, and when it stops being valid.
    struct Plan {
        double due;
        double exp;
    };

    void loadStoredSession();
    void setState(State state);
    void awaitVerification(const QString& email);
    [[nodiscard]] QString addressToVerify(const std::optional<QString>& given) const;
    Task<bool> continueAsLogin(QString email, QString password);
    void install(const ZVAuthSession& session);
    void persist(const ZVStoredSession& session);
    void clearLocal(State state);
    void signOutUnlessReplaced(const QString& userId);
    void updateUser(const ZVUser& user);
    void setAvatarVersion(const QString& userId, std::optional<std::int64_t> version);
    /// Both throw `notSignedIn`.
    [[nodiscard]] const ZVStoredSession& currentTokens() const;
    [[nodiscard]] const ZVStoredSession& tokensOf(const QString& userId) const;
    [[nodiscard]] static QString nameOf(ExpiryReason reason);
    [[nodiscard]] static QString logNameOf(const State& state);

    [[nodiscard]] Plan plan(const ZVStoredSession& session) const;
    Task<> ensureFresh();
    Task<Grant> freshGrant();
    Task<QString> tokenReplacing(Grant expired);
    Task<> performRefresh();
    void storeRefreshed(const QString& usedRefreshToken, const ZVRefreshed& refreshed);
    void terminateIfRejected(const QString& usedRefreshToken, const ZVAccountError& error);
    void terminate(ExpiryReason reason);
    Task<> runRefreshLoop();
    std::optional<double> backOff(const ZVAccountError& error);

    std::shared_ptr<ZVAccountClient> client_;
    std::shared_ptr<ZVSecureStore> store_;
    ZVAccountClock& clock_;
    LogLine log_;
    RefreshPolicy policy_;

    Observable<State> state_;
    std::optional<ZVStoredSession> tokens_;
    std::optional<QString> pendingEmail_;

    std::optional<Promise<>> refreshTask_;
    TaskHandle loop_;
    bool scheduling_ = false;  ///< The background refresh is wanted.
    std::size_t failures_ = 0; ///< Transient ones in a row, in the background loop.
    TaskScope tasks_;
};

} // namespace zv
