#pragma once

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

[[nodiscard]] QByteArray generate();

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

    explicit ZVRoomSecretKeeper(std::shared_ptr<ZVSecureStore> store) : store_(std::move(store)) {}

    [[nodiscard]] Renewed renew() const;
    void remember(const QByteArray& secret) const;
    [[nodiscard]] std::optional<QByteArray> current() const;
    void forget() const;

private:
    std::shared_ptr<ZVSecureStore> store_;
};

} // namespace zv
