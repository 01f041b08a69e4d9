#include "standins/rooms/hub_routes.h"

#include <algorithm>

namespace zv::standin {
namespace {

constexpr int kNormalClosure = 1000;
constexpr int kPolicyViolation = 1008;

} // namespace

HubRoutes::HubRoutes(WebServer& server) : SignalRoutes(server) {
    server.route("POST", "/api/rooms", [this](const Request& request) { return createRoom(request); });
    server.route("DELETE", "/api/rooms/*", [this](const Request& request) { return deleteRoom(request); });
    server.routeUpgrade("/ws", [this](Upgrade& upgrade) { offer(upgrade); });
}

HubRoutes::Invite HubRoutes::addRoom(const QString& host) {
    return server_.run([&] {
        Room& room = rooms_.emplace_back();
        room.node = nodeOf(host);
        const auto& [producer, artist] = room.seats;
        const QString server = host.contains(':') ? host : host + ":443";
        return Invite{room.id, producer.key, artist.key, "zolvane://join?invite=" + artist.key + "&server=" + server};
    });
}

std::size_t HubRoutes::roomCount() {
    return server_.run([&] { return rooms_.size(); });
}

void HubRoutes::setRoomLimit(std::size_t limit) {
    server_.run([&] { roomLimit_ = limit; });
}

bool HubRoutes::isConnected(const QString& key) {
    return server_.run([&] {
        const auto place = find(key);
        return place && place->seat->line.isOpen();
    });
}

void HubRoutes::inject(const QString& key, const Json& message) {
    server_.run([&] { find(key).value().seat->line.send(message); });
}

void HubRoutes::cut(const QString& key) {
    server_.run([&] {
        const Place place = find(key).value();
        place.seat->line.cut();
        place.other->line.send({{"type", "peer-left"}});
    });
}

void HubRoutes::restartNode(const QString& host) {
    server_.run([&] {
        std::erase_if(rooms_, [node = nodeOf(host)](Room& room) {
            if (room.node != node) return false;
            for (Seat& seat : room.seats) seat.line.cut();
            return true;
        });
    });
}

Response HubRoutes::createRoom(const Request& request) {
    if (request.bearerToken() != kToken) return refusal(401, "unauthorized");
    if (roomLimit_ && rooms_.size() >= *roomLimit_) return refusal(503, "rooms-limit");
    const QString host = request.header("host");
    const Invite invite = addRoom(host);
    return Response::json({{"room", invite.room},
                           {"invite_url", "https://" + host + "/j/" + invite.artistKey},
                           {"join_url", invite.joinURL},
                           {"ws_url", "wss://" + host + "/ws"},
                           {"producer_key", invite.producerKey},
                           {"expires_at", expiry()}},
                          201);
}

Response HubRoutes::deleteRoom(const Request& request) {
    if (request.bearerToken() != kToken) return refusal(401, "unauthorized");
    const auto room = std::ranges::find(rooms_, request.lastSegment(), &Room::id);
    if (room == rooms_.end()) return refusal(404, "not-found");
    for (Seat& seat : room->seats) seat.line.close(kPolicyViolation);
    rooms_.erase(room);
    return {204};
}

void HubRoutes::offer(Upgrade& upgrade) {
    if (!upgrade.request.query.hasQueryItem("t")) return;
    const QString key = upgrade.request.query.queryItemValue("t", QUrl::FullyDecoded);
    const auto place = find(key);
    if (!place || place->room->node != nodeOf(upgrade.request.host)) throw refusal(410, "gone");
    upgrade.onOpen = [this, key](QWebSocket& socket) { enter(key, socket); };
}

void HubRoutes::enter(const QString& key, QWebSocket& socket) {
    const auto found = find(key);
    if (!found) return socket.abort();
    const Place place = *found;
    place.seat->line.close(kPolicyViolation, "replaced");
    place.seat->ru = regionFlag();
    open(
        place.seat->line, socket, [this, place](const Json& message) { handle(place, message); },
        [place] { place.other->line.send({{"type", "peer-left"}}); });
    place.seat->line.send({{"type", "welcome"},
                           {"ru", place.seat->ru},
                           {"peer_ru", place.other->ru},
                           {"peer_present", place.other->line.isOpen()},
                           {"ice_servers", iceServers()}});
    place.other->line.send({{"type", "peer-joined"}, {"ru", place.seat->ru}});
}

void HubRoutes::handle(Place place, const Json& message) {
    const auto type = jsonText(message, "type");
    if (type == "signal") {
        place.other->line.send({{"type", "signal"}, {"data", jsonMember(message, "data")}});
    } else if (type == "turn") {
        place.seat->line.send({{"type", "turn"}, {"ice_servers", iceServers()}});
    } else if (type == "bye") {
        place.seat->line.close(kNormalClosure);
        place.other->line.send({{"type", "peer-left"}});
    } else {
        place.seat->line.send({{"type", "error"}, {"code", "bad-message"}});
    }
}

std::optional<HubRoutes::Place> HubRoutes::find(const QString& key) {
    for (Room& room : rooms_) {
        auto& [producer, artist] = room.seats;
        if (producer.key == key) return Place{&room, &producer, &artist};
        if (artist.key == key) return Place{&room, &artist, &producer};
    }
    return std::nullopt;
}

} // namespace zv::standin
