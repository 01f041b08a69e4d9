#pragma once

/// Signing in through an outside identity service. Main thread only.

#include "runtime/task.h"

#include <QString>

#include <array>
#include <exception>
#include <memory>
#include <optional>

namespace zv {

enum class ZVIdentityKind { apple, google };

inline constexpr std::array kAllIdentityKinds = {ZVIdentityKind::apple, ZVIdentityKind::google};
[[nodiscard]] QString rawValue(ZVIdentityKind kind);
[[nodiscard]] std::optional<ZVIdentityKind> identityKindFromRawValue(const QString& text);

/// What a provider hands back, for the account service to check.
struct ZVIdentityCredential {
    QString idToken;                  ///< Never empty.
    std::optional<QString> name = {}; ///< Trimmed, and absent rather than empty.

    bool operator==(const ZVIdentityCredential&) const = default;
};

/// All that a provider throws.
struct ZVIdentityError : std::exception {
    enum class Kind {
        canceled, ///< By the user, by `cancel`, by a newer sign-in, or with the calling task.
        failed,
    };

    ZVIdentityError(Kind kind) : kind(kind) {}
    [[nodiscard]] const char* what() const noexcept override { return kind == Kind::canceled ? "canceled" : "failed"; }

    Kind kind;
};

class ZVIdentityProvider {
public:
    virtual ~ZVIdentityProvider() = default;

    [[nodiscard]] virtual ZVIdentityKind kind() const = 0;
    /// Runs the service's own sign-in with the user. The hash goes into the token unchanged.
    virtual Task<ZVIdentityCredential> signIn(QString nonceHash) = 0;
    /// Makes a running sign-in end with `canceled`.
    virtual void cancel() = 0;
};

/// The providers that a sign-in form offers; either may be null.
struct ZVIdentityProviders {
    std::shared_ptr<ZVIdentityProvider> apple = {};
    std::shared_ptr<ZVIdentityProvider> google = {};

    [[nodiscard]] static ZVIdentityProviders none() { return {}; }
    [[nodiscard]] bool any() const { return apple || google; }
    [[nodiscard]] std::shared_ptr<ZVIdentityProvider> operator[](ZVIdentityKind kind) const {
        return kind == ZVIdentityKind::google ? google : apple;
    }
};

} // namespace zv
