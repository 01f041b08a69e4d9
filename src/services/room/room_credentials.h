#pragma once

#include "runtime/keyring/secure_store.h"
#include "runtime/text.h"
#include "services/room/room_types.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zv {

/// What a participant needs to return to its room as itself.
struct ZVRoomCredentials {
    ZVRoomRole role = ZVRoomRole::artist;
    QString host;
    QString room;
    QString participant;
    QString secret;

    bool operator==(const ZVRoomCredentials&) const = default;
};

/// One record for each room in the secure store, and an index of them. Whatever cannot be read is absent.
class RoomCredentialStore {
public:
    static constexpr const char* credentialsIndexKey = "room.credentials.index";
    /// Where earlier versions kept their only record.
    static constexpr const char* legacyCredentialsKey = "room.credentials";

    struct Place {
        QString host;
        QString room;

        bool operator==(const Place&) const = default;
    };

    RoomCredentialStore(std::shared_ptr<ZVSecureStore> store, LogLine log);

    [[nodiscard]] static QString credentialsKey(const Place& place);

    /// False, and logged, when the record could not be written.
    bool saveCredentials(const ZVRoomCredentials& credentials);
    /// Without a room, these two mean the newest one on the host.
    [[nodiscard]] std::optional<ZVRoomCredentials> loadCredentials(const QString& host,
                                                                   const std::optional<QString>& room) const;
    void eraseCredentials(const QString& host, std::optional<QString> room);
    /// On whichever host.
    [[nodiscard]] std::optional<ZVRoomCredentials> newestGuestCredentials() const;

    void migrateLegacyCredentials();

    /// Oldest first.
    [[nodiscard]] std::vector<Place> readIndex() const;

private:
    void writeIndex(const std::vector<Place>& index);
    [[nodiscard]] std::optional<ZVRoomCredentials> read(const Place& place) const;

    std::shared_ptr<ZVSecureStore> store_;
    LogLine log_;
};

} // namespace zv
