#include "services/contacts/call_rooms.h"

#include "services/room/room_error.h"
#include "services/room/room_secret.h"

namespace zv {

ZVRoomCallHost::ZVRoomCallHost(ZVRoomHost& host, QStringList allowedHosts, Secret secret)
    : host_(host), allowedHosts_(std::move(allowedHosts)), secret_(std::move(secret)) {}

Task<ZVCallRoomHost::Created> ZVRoomCallHost::createCallRoom() {
    const ZVRoomCreated created = co_await host_.create(std::nullopt, std::nullopt);
    // The secret of the link's fragment is dropped: the one put into the invite always comes from `secret_`.
    const auto split = ZVRoomSecret::split(created.link.joinURL);
    const QString link = split ? split->base : created.link.joinURL;
    if (const auto parsed = ZVRoomInvite::parse(link, allowedHosts_)) {
        if (const auto secret = secret_())
            co_return Created{created.room, ZVRoomInvite{parsed->host, parsed->token, secret}};
    }
    endQuietly();
    throw ZVRoomError(ZVRoomError::Kind::protocolError);
}

Task<> ZVRoomCallHost::closeCallRoom() {
    endQuietly();
    co_return;
}

void ZVRoomCallHost::expectCallee(std::optional<QByteArray> key) {
    host_.calleeKey = std::move(key);
}

void ZVRoomCallHost::endQuietly() {
    try {
        host_.end();
    } catch (...) {
        // A room that has already ended, or a host without its socket, leaves nothing to close.
    }
}

Task<> ZVRoomCallGuest::joinCall(ZVRoomInvite invite, QString name) {
    co_await guest_.join(std::move(invite), std::move(name));
}

Task<std::exception_ptr> joinOrFailure(ZVCallRoomGuest& guest, ZVRoomInvite invite, QString name) {
    co_return co_await failureOf([&] { return guest.joinCall(std::move(invite), std::move(name)); });
}

} // namespace zv
