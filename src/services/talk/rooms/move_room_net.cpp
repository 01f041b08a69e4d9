#include "services/talk/rooms/move_room_net.h"

#include "runtime/net/url_parts.h"
#include "services/room/room_host.h"
#include "services/talk/rooms/room_signaling.h"

#include <algorithm>
#include <utility>

namespace zv {
namespace {

bool meansRoomIsGone(const ZVRoomEvent& event) {
    return std::holds_alternative<RoomEvent::Declined>(event) || std::holds_alternative<RoomEvent::Ended>(event) ||
           std::holds_alternative<RoomEvent::Lost>(event);
}

} // namespace

std::optional<QString> ZVRoomMoveRoomNet::node(const QString& hub) {
    const auto url = UrlParts::parse(hub);
    if (!url || !url->host || url->host->isEmpty()) return std::nullopt;
    const QString port = url->port.value_or(QString());
    return url->host->toLower() + (port.isEmpty() ? port : ':' + port);
}

ZVRoomMoveNet::Channel ZVRoomMoveRoomNet::makeSignaling() {
    return std::make_shared<ZVRoomLateSignaling>();
}

Task<ZVRoomMoveNet::Reserve> ZVRoomMoveRoomNet::createRoom(Channel channel, QString hub) {
    const auto* studio = std::get_if<Studio>(&options_.role);
    const auto late = std::dynamic_pointer_cast<ZVRoomLateSignaling>(channel);
    const auto hostName = node(hub);
    if (!studio || !late || !hostName) co_return Reserve{};

    const auto host = std::make_shared<ZVRoomHost>(*studio->session, options_.transport, options_.store, *hostName,
                                                   *options_.clock, options_.log);
    host->nameSecret = options_.secret;
    host->setAdmitsSealedGuests(true);
    bind({late, host});
    try {
        const ZVRoomCreated created = co_await host->create(std::nullopt, ZVRoomRole::artist);
        cores_.push_back({late, host});
        co_return Reserve{created.room, created.link.token};
    } catch (const std::exception& error) {
        log("запасная на " + *hostName + " не создана — " + error.what());
        co_return Reserve{};
    }
}

void ZVRoomMoveRoomNet::setServer(const Channel& channel, const QString& hub, const QString& key) {
    const auto late = std::dynamic_pointer_cast<ZVRoomLateSignaling>(channel);
    if (!late) return;
    const auto* artist = std::get_if<Artist>(&options_.role);
    const auto hostName = node(hub);
    if (hasLeft_) {
        // To a talk session that is still open, our own leaving looks like the loss of its room.
        late->fail(true);
    } else if (!artist || !hostName || !ZVRoomInvite::validToken(key)) {
        log("запасная не годится — вход не начат");
        late->fail(true);
    } else if (!options_.trusted().contains(*hostName, Qt::CaseInsensitive)) {
        log("узел " + *hostName + " не из подписанного списка — отказ");
        late->fail(true);
    } else {
        joinReserve(late, {.host = *hostName, .token = key, .secret = options_.secret()}, artist->name);
    }
}

void ZVRoomMoveRoomNet::joinReserve(const std::shared_ptr<ZVRoomLateSignaling>& channel, ZVRoomInvite invite,
                                    const QString& name) {
    const auto guest = std::make_shared<ZVRoomGuest>(options_.transport, options_.store, *options_.clock, options_.log);
    cores_.push_back({channel, guest});
    guest->addObserver(lifetime_.guard([this, weakChannel = std::weak_ptr(channel)](const ZVRoomEvent& event) {
        const Channel gone = weakChannel.lock();
        if (gone && meansRoomIsGone(event)) reportGone(gone);
    }));
    bind(cores_.back());
    joins_.start(join(channel, guest, std::move(invite), name));
}

Task<> ZVRoomMoveRoomNet::join(std::shared_ptr<ZVRoomLateSignaling> channel, std::shared_ptr<ZVRoomGuest> guest,
                               ZVRoomInvite invite, QString name) {
    try {
        co_await guest->join(invite, std::move(name));
    } catch (const ZVRoomError& error) {
        log("вход в запасную на " + invite.host + " не вышел — " + error.description());
        channel->fail(true);
        reportGone(channel);
    }
}

void ZVRoomMoveRoomNet::bind(const Room& room) const {
    room.core->setKeepAlive(options_.keepAlive);
    room.channel->bind(std::make_shared<ZVRoomSignaling>(room.core, *options_.clock));
}

Task<std::set<QString>> ZVRoomMoveRoomNet::survey(QStringList hubs) {
    co_return (co_await RoomRegion::survey(std::move(hubs), options_.ask)).alive;
}

Task<> ZVRoomMoveRoomNet::deleteRoom(QString /*hub*/, QString room) {
    const auto owned = std::ranges::find_if(cores_, [&room](const Room& entry) {
        return entry.core->room() == room && dynamic_cast<ZVRoomHost*>(entry.core.get());
    });
    if (owned == cores_.end()) co_return;
    const auto host = std::static_pointer_cast<ZVRoomHost>(owned->core);
    cores_.erase(owned);
    try {
        host->end();
    } catch (const ZVRoomError&) {
        host->forget();
    }
}

void ZVRoomMoveRoomNet::leaveAll() {
    hasLeft_ = true;
    joins_.dropAll();
    for (const Room& room : std::exchange(cores_, {})) {
        if (const auto guest = std::dynamic_pointer_cast<ZVRoomGuest>(room.core)) {
            guest->bye();
        } else {
            room.core->forget();
        }
    }
}

std::shared_ptr<ZVRoomCore> ZVRoomMoveRoomNet::core(const Channel& channel) const {
    const auto room = std::ranges::find_if(cores_, [&channel](const Room& entry) { return entry.channel == channel; });
    return room == cores_.end() ? nullptr : room->core;
}

void ZVRoomMoveRoomNet::reportGone(const Channel& channel) const {
    // A copy, since the call may destroy this network.
    if (const auto report = onRoomGone) report(channel);
}

void ZVRoomMoveRoomNet::log(const QString& text) const {
    if (options_.log) options_.log("переезд комнаты (R965): " + text);
}

} // namespace zv
