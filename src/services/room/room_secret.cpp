#include "services/room/room_secret.h"

#include "os/crypto.h"
#include "runtime/encoding.h"
#include "services/room/quiet_store.h"

namespace zv {

QByteArray ZVRoomSecret::generate() {
    return toByteArray(os::randomKey());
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

ZVRoomSecretKeeper::Renewed ZVRoomSecretKeeper::renew() const {
    const QByteArray secret = ZVRoomSecret::generate();
    return {secret, QuietStore::write(*store_, key, secret)};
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
