#include "services/talk/rooms/move_hub_net.h"

#include "runtime/net/url_parts.h"
#include "services/talk/signaling/hub_signaling.h"

namespace zv {
namespace {

std::optional<QString> keyOfInvite(const QString& inviteURL) {
    const QString path = QUrl(inviteURL, QUrl::StrictMode).path();
    const QString key = withoutTrailingSlashes(path).section('/', -1);
    return key.isEmpty() ? std::nullopt : std::optional(key);
}

} // namespace

ZVRoomMoveHubNet::ZVRoomMoveHubNet(QString token, RoomRegion::Ask ask, Clock& clock)
    : token_(std::move(token)), ask_(std::move(ask)), clock_(clock) {}

ZVRoomMoveNet::Channel ZVRoomMoveHubNet::makeSignaling() {
    return std::make_shared<ZVHubSignaling>(clock_);
}

Task<ZVRoomMoveNet::Reserve> ZVRoomMoveHubNet::createRoom(Channel channel, QString hub) {
    const auto client = std::dynamic_pointer_cast<ZVHubSignaling>(channel);
    const auto base = ZVHubSignaling::baseFrom(hub);
    if (!client || !base || token_.isEmpty()) co_return Reserve{};
    try {
        const ZVTalkInvite invite = co_await client->createRoomAt(*base, token_);
        co_return Reserve{invite.room, keyOfInvite(invite.inviteURL)};
    } catch (const ZVTalkError&) {
        co_return Reserve{};
    }
}

void ZVRoomMoveHubNet::setServer(const Channel& channel, const QString& hub, const QString& key) {
    const auto client = std::dynamic_pointer_cast<ZVHubSignaling>(channel);
    const auto base = ZVHubSignaling::baseFrom(hub);
    if (client && base) client->setServer(*base, key);
}

Task<std::set<QString>> ZVRoomMoveHubNet::survey(QStringList hubs) {
    co_return (co_await RoomRegion::survey(std::move(hubs), ask_)).alive;
}

Task<> ZVRoomMoveHubNet::deleteRoom(QString hub, QString room) {
    const auto base = ZVHubSignaling::baseFrom(hub);
    if (base && !token_.isEmpty()) co_await ZVHubSignaling::deleteRoom(std::move(room), *base, token_, deleteTimeout);
}

} // namespace zv
