#include "services/room/room_types.h"

#include "runtime/encoding.h"

namespace zv {

QString rawValue(ZVRoomRole role) {
    switch (role) {
    case ZVRoomRole::host: return "host";
    case ZVRoomRole::artist: return "artist";
    case ZVRoomRole::observer: return "observer";
    }
    return {};
}

QString rawValue(ZVRoomApp app) {
    return app == ZVRoomApp::artist ? "artist" : "studio";
}

std::optional<ZVRoomRole> roomRoleFromRawValue(const std::optional<QString>& word) {
    for (const ZVRoomRole role : {ZVRoomRole::host, ZVRoomRole::artist, ZVRoomRole::observer}) {
        if (word == rawValue(role)) return role;
    }
    return std::nullopt;
}

std::optional<ZVRoomApp> roomAppFromRawValue(const std::optional<QString>& word) {
    for (const ZVRoomApp app : {ZVRoomApp::studio, ZVRoomApp::artist}) {
        if (word == rawValue(app)) return app;
    }
    return std::nullopt;
}

ZVRoomEndReason ZVRoomEndReason::fromWord(const std::optional<QString>& word) {
    if (word == "room-ended") return roomEnded;
    if (word == "host-gone") return hostGone;
    if (word == "expired") return expired;
    if (word == "declined") return declined;
    return {other, word.value_or(QString())};
}

QString zvRoomEncodeName(const QString& name) {
    return percentEncode(name);
}

} // namespace zv
