#pragma once

#include "standins/web/web_server.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <set>

namespace zv::standin {

/// A failed answer of the account API, to return or to throw.
[[nodiscard]] Response apiError(int status, const char* code);

/// The account API under /v1/auth and /v1/account. Its public functions may be called from any thread.
class AccountRoutes {
public:
    struct Account {
        QString id;
        QString email;
        QString name;
        std::optional<QString> password;
        std::set<QString> providers;
        bool verified = false;
        bool blocked = false;
        bool developer = false; ///< Sees the developers' tools, such as the statistics panel.
        double createdAt = 0;
        QByteArray avatar;
        std::int64_t avatarVersion = 0;
        std::map<QString, QString> mailedCodes; ///< By purpose.
    };

    /// One device's sign-in.
    struct Session {
        QString email;
        nlohmann::json device;
        QString refreshToken;
        bool revoked = false;
    };

    /// Gives the address that an identity token stands for, or none for a token that is not good.
    using IdentityCheck = std::function<std::optional<QString>(const QString& idToken, const QString& nonce)>;

    static constexpr double kAccessLifeSeconds = 3600;

    explicit AccountRoutes(WebServer& server);

    /// Makes a verified account, and returns its id.
    QString addAccount(const QString& email, const QString& password, const QString& name);
    [[nodiscard]] std::optional<Account> account(const QString& email);

    /// The code in the last mail with this purpose: "verify_email" or "reset_password".
    [[nodiscard]] QString mailedCode(const QString& email, const QString& purpose = "verify_email");
    /// Hears every mail with a code as it is sent, on the server's thread; set it before the first request.
    std::function<void(const QString& email, const QString& purpose, const QString& code)> onMail;
    /// Every access and refresh token handed out so far.
    [[nodiscard]] QStringList issuedTokens();

    /// Switches on sign-in with "google" or "apple".
    void enableProvider(const QString& provider, IdentityCheck check);
    /// Moves the service's time ahead of the system's.
    void advanceTime(double seconds);
    void expireAccessTokens();
    void revokeSessions(const QString& email);
    void block(const QString& email);
    void makeDeveloper(const QString& email);

    // For other route sets, inside a handler. Both throw the 401 or 403 that the request has earned.
    Session& sessionOf(const Request& request);
    Account& accountOf(const Request& request);
    /// Inside a handler: none for an unknown id.
    [[nodiscard]] const Account* accountWithID(const QString& id) const;

private:
    struct AccessToken {
        Session* session;
        double expiresAt;
    };

    void addSignInRoutes();
    void addSessionRoutes();
    void addAccountRoutes();
    void addAvatarRoutes();

    Response registerAccount(const Request& request);
    Response logIn(const Request& request);
    Response logInWithProvider(const QString& provider, const Request& request);
    Response refresh(const Request& request);
    Response listDevices(const Request& request);

    Account& createAccount(const QString& email, const QString& name);
    void mailCode(const QString& email, const QString& purpose);
    Account& redeemCode(const Request& request, const QString& purpose);
    Response openSession(const Account& account, const Request& request);
    nlohmann::json issueTokens(Session& session);
    void requireUsable(const Session& session) const;
    [[nodiscard]] double now() const;

    WebServer& server_;
    std::map<QString, Account> accounts_; ///< By address.
    std::list<Session> sessions_;
    std::map<QString, AccessToken> accessTokens_;
    std::map<QString, IdentityCheck> providers_;
    std::set<QByteArray> registrationKeys_;
    QStringList issuedTokens_;
    double timeOffset_ = 0;
};

} // namespace zv::standin
