#pragma once

#include "os/crypto.h"
#include "runtime/keyring/secure_store.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace zv {

/// The key that seals a room's names, signalling and audio. It travels only in the fragment of an
/// invite link, so the service never has it.
namespace ZVRoomSecret {

inline constexpr qsizetype size = 32;
/// Hands a secret to a child process.
inline constexpr const char* envName = "ZOLVANE_ROOM_SECRET";

struct SplitLink {
    QString base;
    std::optional<QByteArray> secret;

    bool operator==(const SplitLink&) const = default;
};

/// Fills its bytes from a generator fit for keys; false when the generator failed.
using RandomSource = bool (*)(os::MutableByteView);

/// None when the generator failed: no secret is ever made of fewer random bytes.
[[nodiscard]] std::optional<QByteArray> generate(RandomSource source = os::tryRandomBytes);

[[nodiscard]] QString hex(const QByteArray& secret);
/// From exactly 64 hexadecimal digits of either case.
[[nodiscard]] std::optional<QByteArray> data(const QString& hex);

/// None when the link has a fragment that is not a secret.
[[nodiscard]] std::optional<SplitLink> split(const QString& link);
/// Replaces any fragment of `base`.
[[nodiscard]] QString link(const QString& base, const QByteArray& secret);

[[nodiscard]] std::map<QString, QString> env(const std::optional<QByteArray>& secret);

} // namespace ZVRoomSecret

/// Keeps the current room's secret in the secure store. A store that fails is no error here.
class ZVRoomSecretKeeper {
public:
    static constexpr const char* key = "room.secret";

    struct Renewed {
        QByteArray secret;
        bool stored = false;
    };

    explicit ZVRoomSecretKeeper(std::shared_ptr<ZVSecureStore> store,
                                ZVRoomSecret::RandomSource source = os::tryRandomBytes)
        : store_(std::move(store)), source_(source) {}

    /// None, and the store untouched, when no secret could be made.
    [[nodiscard]] std::optional<Renewed> renew() const;
    void remember(const QByteArray& secret) const;
    [[nodiscard]] std::optional<QByteArray> current() const;
    void forget() const;

private:
    std::shared_ptr<ZVSecureStore> store_;
    ZVRoomSecret::RandomSource source_;
};

} // namespace zv
