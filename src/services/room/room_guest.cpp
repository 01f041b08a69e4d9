#include "services/room/room_guest.h"

#include "services/account/account_config.h"
#include "services/room/name_box.h"

namespace zv {
namespace {

std::optional<QString> sealedName(const QString& name, const std::optional<QByteArray>& secret,
                                  const std::optional<QByteArray>& callKey) {
    return secret ? ZVRoomNameBox::seal(ZVRoomGuest::clean(name), *secret, callKey) : std::nullopt;
}

} // namespace

ZVRoomGuest::ZVRoomGuest(std::shared_ptr<ZVRoomTransport> transport, std::shared_ptr<ZVSecureStore> store, Clock& clock,
                         LogLine log)
    : ZVRoomCore(std::move(transport), std::move(store), {}, clock, std::move(log)) {}

QString ZVRoomGuest::clean(const QString& name) {
    return ZVRoomNameBox::shortened(name);
}

Task<> ZVRoomGuest::join(ZVRoomInvite invite, QString name) {
    throwIfCancelled();
    useHost(invite.host);
    role_ = ZVRoomRole::artist;
    nameSecret = [secret = invite.secret] { return secret; };
    co_await establish({.link = invite.token, .nameBox = sealedName(name, invite.secret, invite.callKey)});
}

Task<> ZVRoomGuest::joinLink(QString link, QString name) {
    const auto invite = ZVRoomInvite::parse(link, ZVAccountConfig::roomHosts());
    if (!invite) throw ZVRoomError(ZVRoomError::Kind::badInvite);
    co_await join(*invite, std::move(name));
}

Task<> ZVRoomGuest::resume() {
    const auto credentials =
        room() ? credentialStore_.loadCredentials(hostName(), room()) : credentialStore_.newestGuestCredentials();
    if (!credentials || credentials->role == ZVRoomRole::host) throw ZVRoomError(ZVRoomError::Kind::unavailable);
    useHost(credentials->host);
    role_ = credentials->role;
    co_await returnWith(*credentials);
}

Task<> ZVRoomGuest::notifyUpdating(ZVRoomInvite invite, QString name) {
    co_await transport_->notifyUpdating(invite.host, invite.token, sealedName(name, invite.secret, std::nullopt));
}

void ZVRoomGuest::bye() {
    parting_ = nullptr;
    try {
        send({{"type", "bye"}});
        parting_ = socket();
    } catch (const ZVRoomError&) {
        // The service frees the place by itself when its hold runs out.
    }
    finish(ZVRoomPhase::left, std::nullopt);
}

Task<> ZVRoomGuest::parted() const {
    return [](std::shared_ptr<ZVRoomSocket> socket) -> Task<> {
        if (socket) co_await socket->gone();
    }(parting_);
}

void ZVRoomGuest::useHost(const QString& host) {
    if (host == hostName()) return;
    suspend();
    moveToHost(host);
}

} // namespace zv
