#pragma once

/// Signing in through an outside identity service. Main thread only.

#include "runtime/task.h"

#include <QString>

#include "runtime/promise.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

/// Random values and digests for the exchange with an identity service. Pure; any thread.
namespace ZVIdentityRandom {

[[nodiscard]] QByteArray bytes(int count);
/// 22 characters: the OAuth state of one sign-in.
[[nodiscard]] QString state();
/// 43 characters: a raw nonce, or a PKCE verifier.
[[nodiscard]] QString nonce();
/// Unpadded, with "-" and "_" in place of "+" and "/".
[[nodiscard]] QString base64url(const QByteArray& bytes);
/// 64 lower-case hexadecimal digits of the SHA-256 of the text's UTF-8 bytes.
[[nodiscard]] QString sha256hex(const QString& text);

} // namespace ZVIdentityRandom

/// Proof that the one who redeems an authorization code is the one who asked for it.
struct ZVPKCE {
    static constexpr const char* method = "S256";

    QString verifier;

    [[nodiscard]] QString challenge() const { return challenge(verifier); }
    /// The base64url SHA-256 of the verifier: 43 characters.
    [[nodiscard]] static QString challenge(const QString& verifier);

    bool operator==(const ZVPKCE&) const = default;
};

namespace ZVIdentityState {

/// Compares in a time that depends on the length only. Nothing matches an empty expectation.
[[nodiscard]] bool matches(const QString& expected, const std::optional<QString>& received);

} // namespace ZVIdentityState

/// A provider that talks to no service: it answers from `result`, or holds a call until it is released.
class ZVFakeIdentityProvider : public ZVIdentityProvider {
public:
    using Result = std::function<Task<ZVIdentityCredential>(QString nonceHash)>;

    ZVFakeIdentityProvider(ZVIdentityKind kind, Result result) : kind_(kind), result(std::move(result)) {}

    [[nodiscard]] ZVIdentityKind kind() const override { return kind_; }
    Task<ZVIdentityCredential> signIn(QString nonceHash) override;
    /// Lets a held call return this credential.
    void finish(const ZVIdentityCredential& credential);
    void cancel() override;

    [[nodiscard]] const std::vector<QString>& nonceHashes() const { return nonceHashes_; }
    [[nodiscard]] int cancels() const { return cancels_; }
    [[nodiscard]] bool isHolding() const { return waiter_.has_value(); }

private:
    ZVIdentityKind kind_;

public:
    Result result;
    bool hold = false; ///< Calls that begin while it is set wait for `finish` or `cancel`.

private:
    std::vector<QString> nonceHashes_;
    int cancels_ = 0;
    std::optional<Promise<ZVIdentityCredential>> waiter_;
};

} // namespace zv
