#include "services/room/room_secret.h"

#include "os/crypto.h"
#include "runtime/encoding.h"
#include "services/room/quiet_store.h"

namespace zv {

std::optional<QByteArray> ZVRoomSecret::generate(RandomSource source) {
    os::Key key;
    const bool made = source(key);
    const std::optional<QByteArray> secret = made ? std::optional(toByteArray(key)) : std::nullopt;
    os::wipe(key);
    return secret;
}

QString ZVRoomSecret::hex(const QByteArray& secret) {
    return toHex(secret);
}

std::optional<QByteArray> ZVRoomSecret::data(const QString& hex) {
    return hex.size() == 2 * size ? parseHex(hex) : std::nullopt;
}

std::optional<ZVRoomSecret::SplitLink> ZVRoomSecret::split(const QString& link) {
    const qsizetype mark = link.indexOf('#');
    if (mark < 0) return SplitLink{link, std::nullopt};
    const auto secret = data(link.sliced(mark + 1));
    if (!secret) return std::nullopt;
    return SplitLink{link.first(mark), secret};
}

QString ZVRoomSecret::link(const QString& base, const QByteArray& secret) {
    return base.section('#', 0, 0) + '#' + hex(secret);
}

std::map<QString, QString> ZVRoomSecret::env(const std::optional<QByteArray>& secret) {
    if (!secret) return {};
    return {{envName, hex(*secret)}};
}

std::optional<ZVRoomSecretKeeper::Renewed> ZVRoomSecretKeeper::renew() const {
    const auto secret = ZVRoomSecret::generate(source_);
    if (!secret) return std::nullopt;
    return Renewed{*secret, QuietStore::write(*store_, key, *secret)};
}

void ZVRoomSecretKeeper::remember(const QByteArray& secret) const {
    QuietStore::write(*store_, key, secret);
}

std::optional<QByteArray> ZVRoomSecretKeeper::current() const {
    const auto secret = QuietStore::read(*store_, key);
    return secret && secret->size() == ZVRoomSecret::size ? secret : std::nullopt;
}

void ZVRoomSecretKeeper::forget() const {
    QuietStore::remove(*store_, key);
}

} // namespace zv
