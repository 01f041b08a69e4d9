#pragma once

#include "runtime/json.h"
#include "services/room/room_types.h"

#include <QByteArray>

#include <optional>
#include <vector>

/// Reads the objects inside the room service's messages. A value of the wrong kind counts as absent.
namespace zv::RoomWire {

/// What a reader needs to open sealed names.
struct NameKeys {
    std::optional<QByteArray> secret;
    std::optional<QByteArray> calleeKey;
};

/// A boolean, or a number whose whole part is not 0.
[[nodiscard]] std::optional<bool> ruFlag(const Json& value);
[[nodiscard]] std::optional<ZVRoomRole> role(const Json& object);

/// None without a participant identifier.
[[nodiscard]] std::optional<ZVRoomPeer> peer(const Json& object, const NameKeys& keys);
/// Where there is a name box, a plain name beside it is never believed.
[[nodiscard]] QString peerName(const Json& object, const NameKeys& keys);

/// Anything but an array of nothing but objects counts as an empty list.
[[nodiscard]] const Json& objectList(const Json& value);
[[nodiscard]] std::vector<ZVRoomPeer> peerList(const Json& value, const NameKeys& keys);
[[nodiscard]] std::vector<ZVRoomIceServer> iceList(const Json& value);

[[nodiscard]] std::optional<ZVRoomLinkInfo> linkInfo(const Json& object);

} // namespace zv::RoomWire
