#pragma once

#include "standins/service/account_routes.h"
#include "standins/web/web_server.h"

#include <QString>

#include <map>
#include <optional>
#include <set>

namespace zv::standin {

/// An OAuth provider with the authorization-code flow and PKCE, at /authorize and /token, and the account
/// service's trust in the ID tokens it issues. It refuses whatever a real provider would: another client,
/// another redirect, a challenge that is not S256, a code used twice, and a verifier that does not fit.
///
/// Its public functions may be called from any thread.
class IdentityRoutes {
public:
    /// What the user says to the application's request. /authorize answers with a page that sends the
    /// browser back to the redirect URI, in its "Refresh" header.
    enum class Consent { grant, deny };

    IdentityRoutes(WebServer& server, AccountRoutes& accounts, QString clientId);

    /// The user who is signed in at the browser, and grants or refuses the application's request.
    void signInAs(const QString& email, const QString& name, Consent consent = Consent::grant);

    /// What went wrong with the last refused request, for the test to name.
    [[nodiscard]] QString lastRefusal();
    [[nodiscard]] int tokensIssued();

private:
    struct Grant {
        QString challenge;
        QString redirect;
        QString nonce;
        QString email;
        QString name;
    };

    Response authorize(const Request& request);
    Response redeem(const Request& request);
    std::optional<QString> check(const QString& idToken, const QString& nonce);
    Response refuse(const QString& why, const QString& code = "invalid_request");

    WebServer& server_;
    QString clientId_;
    QString email_;
    QString name_;
    Consent consent_ = Consent::grant;
    std::map<QString, Grant> grants_; ///< By code, until redeemed.
    std::map<QString, Grant> tokens_; ///< By the ID token issued.
    QString lastRefusal_;
};

} // namespace zv::standin
