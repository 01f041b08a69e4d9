#include "services/room/room_types.h"

#include "runtime/encoding.h"
#include "runtime/raw_values.h"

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
    return caseNamed(word, {ZVRoomRole::host, ZVRoomRole::artist, ZVRoomRole::observer});
}

std::optional<ZVRoomApp> roomAppFromRawValue(const std::optional<QString>& word) {
    return caseNamed(word, {ZVRoomApp::studio, ZVRoomApp::artist});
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
