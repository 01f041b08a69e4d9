#pragma once

#include "os/crypto.h"
#include "runtime/task.h"
#include "runtime/text.h"
#include "services/account/account_error.h"
#include "services/account/account_types.h"
#include "services/account/api_route.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

/// The account API, one operation for each endpoint. It keeps no tokens and never repeats a request.
/// Operations throw `ZVAccountError`, or what the device callback throws. Main thread only.
///
/// The eight that a person waits on at the sign-in form (registering, verifying, signing in, resetting and mailing
/// a code) give each endpoint less time than the route does (`kWaitedOnLimits`), so that the form answers well
/// within a minute even when every endpoint takes the connection and never answers.
class ZVAccountClient {
public:
    using Device = std::function<ZVDeviceInfo()>;

    struct Avatar {
        QByteArray jpeg;
        std::int64_t version = 0;
    };

    ZVAccountClient(std::shared_ptr<ZVApiRoute> route, Device device, LogLine log);
    ZVAccountClient(const QUrl& baseURL, std::optional<HttpSession> urlSession, Device device, LogLine log);

    [[nodiscard]] const std::shared_ptr<ZVApiRoute>& route() const { return route_; }
    [[nodiscard]] const QUrl& baseURL() const { return route_->primary(); }

    /// Until it succeeds, repeating it with the same values sends the same idempotency key.
    /// An endpoint is given up for the next when it has taken none of the request for this long, or has not begun
    /// to answer twice this long after taking all of it: a sign-in's few hundred bytes leave at once on any line.
    static constexpr StallLimits kWaitedOnLimits{.stall = 5, .sendStall = 5};

    Task<> registerAccount(QString email, QString password, QString name, ZVLocale locale);
    Task<ZVAuthSession> verifyEmail(QString email, QString code, QString password);
    Task<> resendCode(QString email, ZVCodePurpose purpose);
    Task<ZVAuthSession> login(QString email, QString password);
    Task<> forgotPassword(QString email);
    Task<ZVAuthSession> resetPassword(QString email, QString code, QString newPassword);
    Task<ZVAuthSession> loginApple(QString idToken, QString nonce, std::optional<QString> name);
    Task<ZVAuthSession> loginGoogle(QString idToken, QString nonce, std::optional<QString> name);
    Task<bool> providerEnabled(QString provider);
    Task<ZVRefreshed> refresh(QString refreshToken);
    Task<std::vector<ZVSigningKey>> keys();

    Task<> logout(QString access);
    Task<> logoutAll(QString access);
    Task<> changePassword(QString access, QString current, QString newPassword);
    Task<ZVUser> account(QString access);
    Task<ZVUser> patchAccount(QString access, QString name);
    Task<> deleteAccount(QString access, std::optional<QString> password);
    Task<std::vector<ZVAccountDevice>> devices(QString access);
    Task<> deleteDevice(QString access, QString id);
    /// Gives the new version.
    Task<std::int64_t> putAvatar(QString access, QByteArray jpeg);
    Task<Avatar> getAvatar(QString access);
    Task<> deleteAvatar(QString access);

private:
    struct Registration {
        os::Digest bodyDigest;
        QByteArray key;
    };

    [[nodiscard]] HttpRequest request(const QByteArray& method, const QString& path, const Json& body,
                                      const std::optional<QString>& access = {}) const;
    /// `limits` are those of the route unless given.
    Task<HttpResponse> perform(HttpRequest request, std::optional<StallLimits> limits = std::nullopt);
    Task<ZVAuthSession> signIn(QString path, Json body);
    Task<ZVAuthSession> loginProvider(QString path, QString idToken, QString nonce, std::optional<QString> name);

    std::shared_ptr<ZVApiRoute> route_;
    Device device_;
    LogLine log_;
    std::optional<Registration> registerKey_; ///< Of the last registration that has not yet succeeded.
};

} // namespace zv
