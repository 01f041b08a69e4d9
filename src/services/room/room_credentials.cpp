#include "services/room/room_credentials.h"

#include "runtime/json_record.h"
#include "services/room/quiet_store.h"

#include <algorithm>

namespace zv {
namespace {

QByteArray encode(const ZVRoomCredentials& credentials) {
    return dumpJson({{"role", rawValue(credentials.role)},
                     {"host", credentials.host},
                     {"room", credentials.room},
                     {"participant", credentials.participant},
                     {"secret", credentials.secret}});
}

std::optional<ZVRoomCredentials> decode(const QByteArray& bytes) {
    return decodeRecord(parseJson(bytes), [](JsonRecord record) {
        return ZVRoomCredentials{.role = JsonRecord::valueOf(roomRoleFromRawValue(record.required<QString>("role"))),
                                 .host = record.required<QString>("host"),
                                 .room = record.required<QString>("room"),
                                 .participant = record.required<QString>("participant"),
                                 .secret = record.required<QString>("secret")};
    });
}

} // namespace

RoomCredentialStore::RoomCredentialStore(std::shared_ptr<ZVSecureStore> store, LogLine log)
    : store_(std::move(store)), log_(std::move(log)) {}

QString RoomCredentialStore::credentialsKey(const Place& place) {
    return "room.credentials." + place.host + "." + place.room;
}

bool RoomCredentialStore::saveCredentials(const ZVRoomCredentials& credentials) {
    const Place place{credentials.host, credentials.room};
    if (!QuietStore::write(*store_, credentialsKey(place), encode(credentials))) {
        log_("room: keychain write failed");
        return false;
    }
    std::vector<Place> index = readIndex();
    std::erase(index, place);
    index.push_back(place);
    writeIndex(index);
    return true;
}

std::optional<ZVRoomCredentials> RoomCredentialStore::loadCredentials(const QString& host,
                                                                      const std::optional<QString>& room) const {
    if (room) return read({host, *room});
    const std::vector<Place> index = readIndex();
    const auto newest = std::ranges::find(index.rbegin(), index.rend(), host, &Place::host);
    return newest == index.rend() ? std::nullopt : read(*newest);
}

void RoomCredentialStore::eraseCredentials(const QString& host, std::optional<QString> room) {
    if (!room) {
        const auto newest = loadCredentials(host, std::nullopt);
        if (!newest) return;
        room = newest->room;
    }
    const Place place{host, *room};
    QuietStore::remove(*store_, credentialsKey(place));
    std::vector<Place> index = readIndex();
    // An index that could not be read looks empty, and must not be replaced by an empty one.
    if (std::erase(index, place) > 0) writeIndex(index);
}

std::optional<ZVRoomCredentials> RoomCredentialStore::newestGuestCredentials() const {
    const std::vector<Place> index = readIndex();
    for (auto place = index.rbegin(); place != index.rend(); ++place) {
        auto credentials = read(*place);
        if (credentials && credentials->role != ZVRoomRole::host) return credentials;
    }
    return std::nullopt;
}

void RoomCredentialStore::migrateLegacyCredentials() {
    const auto legacy = QuietStore::read(*store_, legacyCredentialsKey);
    if (!legacy) return;
    if (const auto credentials = decode(*legacy)) {
        const QString key = credentialsKey({credentials->host, credentials->room});
        if (!QuietStore::read(*store_, key) && !saveCredentials(*credentials)) return;
        log_("room: keychain — запись прежнего вида перенесена по комнате (R965)");
    }
    QuietStore::remove(*store_, legacyCredentialsKey);
}

std::vector<RoomCredentialStore::Place> RoomCredentialStore::readIndex() const {
    const auto stored = parseJson(QuietStore::read(*store_, credentialsIndexKey).value_or(QByteArray()));
    if (!stored || !stored->is_array()) return {};
    std::vector<Place> index;
    for (const Json& entry : *stored) {
        const auto texts = jsonTexts(entry);
        if (!texts) return {};
        if (texts->size() == 2) index.push_back({texts->first(), texts->last()});
    }
    return index;
}

void RoomCredentialStore::writeIndex(const std::vector<Place>& index) {
    if (index.empty()) {
        QuietStore::remove(*store_, credentialsIndexKey);
        return;
    }
    Json entries = Json::array();
    for (const Place& place : index) entries.push_back(Json::array({place.host, place.room}));
    QuietStore::write(*store_, credentialsIndexKey, dumpJson(entries));
}

std::optional<ZVRoomCredentials> RoomCredentialStore::read(const Place& place) const {
    const auto stored = QuietStore::read(*store_, credentialsKey(place));
    return stored ? decode(*stored) : std::nullopt;
}

} // namespace zv
