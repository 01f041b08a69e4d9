#pragma once

/// Sign-in with a Google account: the authorization-code flow with PKCE, in the user's own browser.
///
/// The browser comes back to a URL of the client's reversed id, which the desktop hands to a second launch
/// of the application, and that launch to the first; the application passes it to `deliver`. Main thread.

#include "runtime/net/http_session.h"
#include "runtime/net/service_profile.h"
#include "services/signin/identity.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace zv {

/// The client that the service profile names, and the URL scheme of its callbacks.
struct ZVGoogleConfig {
    /// What every client id of an installed application ends with.
    static constexpr const char* clientSuffix = ".apps.googleusercontent.com";

    QString clientID;
    QString scheme; ///< The client id with its labels reversed.

    /// None unless the text is a client id of an installed application, exactly as it stands.
    [[nodiscard]] static std::optional<ZVGoogleConfig> fromClientID(const QString& clientID);
    [[nodiscard]] static std::optional<ZVGoogleConfig> fromProfile(const ServiceProfile& profile);

    [[nodiscard]] QString redirectURI() const { return scheme + ":/oauth2redirect"; }

    bool operator==(const ZVGoogleConfig&) const = default;
};

namespace ZVGoogleOAuth {

using Pairs = std::vector<std::pair<QString, QString>>;

/// The endpoints of the installed service profile.
[[nodiscard]] QUrl authorizeURL();
[[nodiscard]] QUrl tokenURL();

/// "key=value&…", each value percent-encoded except for the unreserved characters; keys go as they are.
[[nodiscard]] QString form(const Pairs& pairs);
[[nodiscard]] QUrl authorizationURL(const ZVGoogleConfig& config, const ZVPKCE& pkce, const QString& state,
                                    const QString& nonceHash);
[[nodiscard]] HttpRequest tokenRequest(const ZVGoogleConfig& config, const QString& code, const QString& verifier);
/// The authorization code of a callback to the state that was sent. Throws `ZVIdentityError`.
[[nodiscard]] QString code(const QUrl& callback, const ZVGoogleConfig& config, const QString& state);
[[nodiscard]] std::optional<QString> idToken(const QByteArray& tokenResponse);
/// The display name that the token claims, unverified; the account service checks the token itself.
[[nodiscard]] std::optional<QString> name(const QString& idToken);

} // namespace ZVGoogleOAuth

/// Opens a page in the user's browser and waits for the callback that ends it. One attempt at a time.
class ZVSystemWebAuth {
public:
    /// False when the page could not be opened.
    using Open = std::function<bool(const QUrl& page)>;

    explicit ZVSystemWebAuth(Open open = openInBrowser) : open_(std::move(open)) {}

    /// The callback URL; throws `ZVIdentityError`. A newer call ends this one with `canceled`.
    Task<QUrl> authenticate(QUrl url, QString callbackScheme);
    /// Ends the waiting attempt with `canceled`.
    void cancel();
    /// Takes a callback for the waiting attempt. False for one that nobody waits for, or of another scheme.
    bool deliver(const QUrl& callback);

    [[nodiscard]] bool isWaiting() const { return waiter_.has_value(); }
    /// The scheme that a callback for the waiting attempt has; empty while none waits.
    [[nodiscard]] QString waitingScheme() const { return waiter_ ? scheme_ : QString(); }

    static bool openInBrowser(const QUrl& page);

private:
    using Outcome = std::variant<QUrl, ZVIdentityError>;
    void finish(int attempt, const Outcome& outcome);

    Open open_;
    std::optional<Promise<QUrl>> waiter_;
    QString scheme_;
    int attempt_ = 0;
};

class ZVGoogleIdentityProvider : public ZVIdentityProvider {
public:
    explicit ZVGoogleIdentityProvider(ZVGoogleConfig config,
                                      ZVSystemWebAuth::Open open = ZVSystemWebAuth::openInBrowser,
                                      HttpSession http = {});

    /// None when the profile names no valid client.
    [[nodiscard]] static std::shared_ptr<ZVGoogleIdentityProvider> fromProfile(const ServiceProfile& profile);

    [[nodiscard]] ZVIdentityKind kind() const override { return ZVIdentityKind::google; }
    Task<ZVIdentityCredential> signIn(QString nonceHash) override;
    void cancel() override;

    [[nodiscard]] ZVSystemWebAuth& web() { return web_; }

    const ZVGoogleConfig config;

private:
    [[nodiscard]] bool isStale(int generation) const { return generation != generation_ || taskIsCancelled(); }
    Task<QString> redeem(int generation, QString code, QString verifier);

    ZVSystemWebAuth web_;
    HttpSession http_;
    int generation_ = 0;
};

} // namespace zv
