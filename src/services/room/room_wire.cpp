#include "services/room/room_wire.h"

#include "runtime/numbers.h"
#include "services/room/name_box.h"

#include <algorithm>

namespace zv::RoomWire {
namespace {

std::optional<QString> openedName(const std::optional<QString>& box, const NameKeys& keys) {
    return box && keys.secret ? ZVRoomNameBox::open(*box, *keys.secret) : std::nullopt;
}

ZVRoomIceServer iceServer(const Json& object) {
    const auto singleURL = jsonText(object, "urls");
    return {.urls = singleURL ? QStringList{*singleURL} : jsonTexts(object, "urls").value_or(QStringList()),
            .username = jsonText(object, "username"),
            .credential = jsonText(object, "credential"),
            .expiresAt = jsonNumber(object, "expires_at")};
}

} // namespace

std::optional<bool> ruFlag(const Json& value) {
    if (const auto number = jsonNumber(value)) return saturate(*number) != 0;
    return jsonBool(value);
}

std::optional<ZVRoomRole> role(const Json& object) {
    return roomRoleFromRawValue(jsonText(object, "role"));
}

std::optional<ZVRoomPeer> peer(const Json& object, const NameKeys& keys) {
    const auto participant = jsonText(object, "participant");
    if (!participant) return std::nullopt;
    const auto box = jsonText(object, "name_box");
    return ZVRoomPeer{.participant = *participant,
                      .role = role(object),
                      .name = peerName(object, keys),
                      .present = jsonBool(object, "present").value_or(true),
                      .ru = ruFlag(jsonMember(object, "ru")),
                      .sealedName = openedName(box, keys).has_value(),
                      .callee = box && keys.secret && ZVRoomNameBox::isCallee(*box, *keys.secret, keys.calleeKey)};
}

QString peerName(const Json& object, const NameKeys& keys) {
    const auto box = jsonText(object, "name_box");
    return (box ? openedName(box, keys) : jsonText(object, "name")).value_or(QString());
}

const Json& objectList(const Json& value) {
    static const Json empty = Json::array();
    const auto isObject = [](const Json& element) { return element.is_object(); };
    return value.is_array() && std::all_of(value.begin(), value.end(), isObject) ? value : empty;
}

std::vector<ZVRoomPeer> peerList(const Json& value, const NameKeys& keys) {
    std::vector<ZVRoomPeer> peers;
    for (const Json& object : objectList(value)) {
        if (auto read = peer(object, keys)) peers.push_back(std::move(*read));
    }
    return peers;
}

std::vector<ZVRoomIceServer> iceList(const Json& value) {
    std::vector<ZVRoomIceServer> servers;
    for (const Json& object : objectList(value)) servers.push_back(iceServer(object));
    return servers;
}

std::optional<ZVRoomLinkInfo> linkInfo(const Json& object) {
    const auto token = jsonText(object, "link_token");
    const auto linkURL = jsonText(object, "link_url");
    const auto joinURL = jsonText(object, "join_url");
    if (!token || !linkURL || !joinURL) return std::nullopt;
    return ZVRoomLinkInfo{*token, *linkURL, *joinURL, jsonNumber(object, "expires_at")};
}

} // namespace zv::RoomWire
