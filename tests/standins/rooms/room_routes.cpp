#include "standins/rooms/room_routes.h"

#include <algorithm>

namespace zv::standin {
namespace {

constexpr int kNormalClosure = 1000;
constexpr std::int64_t kDefaultCapacity = 2;

std::optional<QString> headerText(const Request& request, const QByteArray& name) {
    return request.headers.contains(name) ? std::optional<QString>(request.header(name)) : std::nullopt;
}

} // namespace

Json RoomRoutes::Member::describedAs(const char* type) const {
    Json description = {{"participant", id}, {"role", role}, {"present", line.isOpen()}, {"ru", ru}};
    if (nameBox) description["name_box"] = *nameBox;
    if (type) description["type"] = type;
    return description;
}

Json RoomRoutes::Room::linkFields() const {
    return {{"link_token", linkToken},
            {"link_url", "https://" + host + "/j/" + linkToken},
            {"join_url", "zolvane://join?invite=" + linkToken + "&server=" + host},
            {"expires_at", expiresAt}};
}

Json RoomRoutes::Room::listed(bool admitted, const Member& except) const {
    Json list = Json::array();
    for (const Member& member : members) {
        if (member.admitted == admitted && &member != &except) list.push_back(member.describedAs());
    }
    return list;
}

void RoomRoutes::Room::tellAbout(const Member& subject, const Json& message) const {
    if (!subject.admitted) return members.front().line.send(message);
    for (const Member& member : members) {
        if (member.admitted && &member != &subject) member.line.send(message);
    }
}

RoomRoutes::RoomRoutes(WebServer& server, AccountRoutes& accounts) : SignalRoutes(server), accounts_(accounts) {
    server.route("POST", "/v1/rooms", [this](const Request& request) { return createRoom(request); });
    server.routeUpgrade("/ws", [this](Upgrade& upgrade) { offer(upgrade); });
}

// What a test asks for

std::size_t RoomRoutes::roomCount() {
    return server_.run([&] { return rooms_.size(); });
}

void RoomRoutes::setWaitingLimit(std::size_t limit) {
    server_.run([&] { waitingLimit_ = limit; });
}

void RoomRoutes::requireUpdate(std::optional<QString> app) {
    server_.run([&] { outdatedApp_ = app; });
}

bool RoomRoutes::isConnected(const QString& participant) {
    return server_.run([&] {
        const auto place = find(&Member::id, participant);
        return place && place->member->line.isOpen();
    });
}

void RoomRoutes::inject(const QString& participant, const Json& message) {
    server_.run([&] { find(&Member::id, participant).value().member->line.send(message); });
}

void RoomRoutes::cut(const QString& participant) {
    server_.run([&] {
        const Place place = find(&Member::id, participant).value();
        place.member->line.cut();
        reportDeparture(place, true);
    });
}

void RoomRoutes::endRoom(const QString& room, const QString& reason) {
    server_.run([&] {
        if (const auto found = std::ranges::find(rooms_, room, &Room::id); found != rooms_.end()) end(*found, reason);
    });
}

void RoomRoutes::restartNode(const QString& host) {
    server_.run([&] {
        std::erase_if(rooms_, [node = nodeOf(host)](Room& room) {
            if (nodeOf(room.host) != node) return false;
            for (Member& member : room.members) member.line.cut();
            return true;
        });
    });
}

// The ways in

Response RoomRoutes::createRoom(const Request& request) {
    try {
        accounts_.accountOf(request);
    } catch (const Response& denial) {
        // This service has a spelling and a body of its own for what the account API refuses.
        return refusal(401, denial.body.contains("expired") ? "token-expired" : "token-invalid");
    }
    Room& room = rooms_.emplace_back();
    room.host = request.host;
    room.linkRole = jsonText(request.json(), "link_role").value_or("artist");
    room.capacity = jsonInteger(request.json(), "capacity").value_or(kDefaultCapacity);
    room.members.push_back({.role = "host", .admitted = true});

    Json reply = room.linkFields();
    reply.update({{"room", room.id},
                  {"participant", room.owner().id},
                  {"host_secret", room.owner().secret},
                  {"capacity", room.capacity}});
    return Response::json(reply, 201);
}

void RoomRoutes::offer(Upgrade& upgrade) {
    const Request& request = upgrade.request;
    if (request.query.hasQueryItem("t")) return;
    if (request.header("x-vantrell-proto") != "1" || request.header("x-vantrell-device").isEmpty()) {
        throw refusal(400, "bad-request");
    }
    if (const auto secret = headerText(request, "x-vantrell-secret")) {
        const auto place = find(&Member::secret, *secret);
        if (!place || nodeOf(place->room->host) != nodeOf(request.host)) throw refusal(404, "not-found");
        upgrade.onOpen = [this, secret = *secret](QWebSocket& socket) {
            const auto stillThere = find(&Member::secret, secret);
            stillThere ? enter(*stillThere, socket) : socket.abort();
        };
        return;
    }
    upgrade.onOpen = [this, room = roomForGuest(request).id, nameBox = headerText(request, "x-vantrell-name-box")](
                         QWebSocket& socket) { enterAsGuest(room, nameBox, socket); };
}

RoomRoutes::Room& RoomRoutes::roomForGuest(const Request& request) {
    const auto room = std::ranges::find(rooms_, QString(request.header("x-vantrell-link")), &Room::linkToken);
    if (room == rooms_.end() || nodeOf(room->host) != nodeOf(request.host)) throw refusal(404, "not-found");

    const bool isUpdating = request.header("x-vantrell-updating") == "1";
    if (outdatedApp_ || isUpdating) {
        const QString app = outdatedApp_.value_or("artist");
        room->owner().line.send({{"type", "peer-needs-update"},
                                 {"update", app},
                                 {"name_box", headerText(request, "x-vantrell-name-box")},
                                 {"state", isUpdating ? "updating" : "outdated"}});
        throw Response{426, {}, {{"X-Vantrell-Update", app.toUtf8()}}};
    }
    if (room->listed(false, room->owner()).size() >= waitingLimit_) throw refusal(409, "waiting-full");
    return *room;
}

void RoomRoutes::enterAsGuest(const QString& roomId, const std::optional<QString>& nameBox, QWebSocket& socket) {
    const auto room = std::ranges::find(rooms_, roomId, &Room::id);
    if (room == rooms_.end()) return socket.abort();
    room->members.push_back({.role = room->linkRole, .nameBox = nameBox});
    enter({&*room, &room->members.back()}, socket);
}

void RoomRoutes::enter(Place place, QWebSocket& socket) {
    Room& room = *place.room;
    Member& member = *place.member;
    member.line.close(kNormalClosure, "replaced");
    member.ru = regionFlag();
    open(
        member.line, socket, [this, place](const Json& message) { handle(place, message); },
        [this, place] { reportDeparture(place, true); });

    Json welcome = member.describedAs("welcome");
    welcome.update({{"room", room.id},
                    {"secret", member.secret},
                    {"capacity", room.capacity},
                    {"expires_at", room.expiresAt},
                    {"state", member.admitted ? "admitted" : "waiting"}});
    if (member.admitted) welcome.update({{"peers", room.listed(true, member)}, {"ice_servers", iceServers()}});
    if (&member == &room.owner()) welcome["pending"] = room.listed(false, member);
    member.line.send(welcome);
    room.tellAbout(member, member.describedAs(member.admitted ? "peer-joined" : "join-request"));
}

void RoomRoutes::reportDeparture(Place place, bool held) const {
    const Member& member = *place.member;
    place.room->tellAbout(member,
                          {{"type", "peer-left"}, {"participant", member.id}, {"role", member.role}, {"held", held}});
}

// Messages

void RoomRoutes::handle(Place place, const Json& message) {
    Room& room = *place.room;
    Member& sender = *place.member;
    const bool isOwner = &sender == &room.owner();
    const QString type = jsonText(message, "type").value_or(QString());

    if (type == "bye" && isOwner) {
        end(room, "host-gone");
    } else if (type == "bye") {
        reportDeparture(place, false);
        remove(room, sender);
    } else if (type == "signal" && sender.admitted) {
        relay(place, message);
    } else if (type == "turn" && sender.admitted) {
        sender.line.send({{"type", "turn"}, {"ice_servers", iceServers()}});
    } else if (const auto error = isOwner ? command(room, type, message) : QString("forbidden")) {
        sender.line.send({{"type", "error"}, {"code", *error}, {"for", type}});
    }
}

void RoomRoutes::relay(Place from, const Json& message) const {
    const Member& sender = *from.member;
    const Json signal = {
        {"type", "signal"}, {"from", sender.id}, {"role", sender.role}, {"data", jsonMember(message, "data")}};
    const auto target = jsonText(message, "to");
    for (const Member& member : from.room->members) {
        if (member.admitted && (target ? member.id == target : &member != &sender)) member.line.send(signal);
    }
}

std::optional<QString> RoomRoutes::command(Room& room, const QString& type, const Json& message) {
    if (type == "end") {
        end(room, "room-ended");
    } else if (type == "new-link") {
        room.linkToken = randomToken();
        Json link = room.linkFields();
        link["type"] = "link";
        room.owner().line.send(link);
    } else if (type == "admit" || type == "decline") {
        const auto guest = std::ranges::find(room.members, jsonText(message, "participant"), &Member::id);
        if (guest == room.members.end() || guest->admitted) return "no-such-participant";
        if (type == "decline") {
            guest->line.send({{"type", "declined"}, {"reason", "declined"}});
            remove(room, *guest);
        } else if (std::ranges::count(room.members, true, &Member::admitted) >= room.capacity) {
            return "room-full";
        } else {
            admit(room, *guest);
        }
    } else {
        return "bad-message";
    }
    return std::nullopt;
}

void RoomRoutes::admit(Room& room, Member& guest) {
    guest.admitted = true;
    room.owner().line.send({{"type", "admit-ok"}, {"participant", guest.id}, {"present", guest.line.isOpen()}});
    guest.line.send({{"type", "admitted"},
                     {"capacity", room.capacity},
                     {"peers", room.listed(true, guest)},
                     {"ice_servers", iceServers()}});
    if (guest.line.isOpen()) room.tellAbout(guest, guest.describedAs("peer-joined"));
}

void RoomRoutes::remove(Room& room, Member& member) {
    member.line.close(kNormalClosure);
    room.members.remove_if([&member](const Member& listed) { return &listed == &member; });
}

void RoomRoutes::end(Room& room, const QString& reason) {
    for (Member& member : room.members) {
        member.line.send({{"type", "ended"}, {"reason", reason}});
        member.line.close(kNormalClosure);
    }
    rooms_.remove_if([&room](const Room& listed) { return &listed == &room; });
}

std::optional<RoomRoutes::Place> RoomRoutes::find(QString Member::* field, const QString& value) {
    for (Room& room : rooms_) {
        const auto member = std::ranges::find(room.members, value, field);
        if (member != room.members.end()) return Place{&room, &*member};
    }
    return std::nullopt;
}

} // namespace zv::standin
