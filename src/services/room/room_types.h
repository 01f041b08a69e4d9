#pragma once

/// The plain values of the room client. Points in time are seconds since 1970.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zv {

enum class ZVRoomRole { host, artist, observer };

/// One of the two applications of a room: the producer's, or this one.
enum class ZVRoomApp { studio, artist };

[[nodiscard]] QString rawValue(ZVRoomRole role);
[[nodiscard]] QString rawValue(ZVRoomApp app);
/// By exact match of the wire word.
[[nodiscard]] std::optional<ZVRoomRole> roomRoleFromRawValue(const std::optional<QString>& word);
[[nodiscard]] std::optional<ZVRoomApp> roomAppFromRawValue(const std::optional<QString>& word);

struct ZVRoomPeer {
    QString participant;
    std::optional<ZVRoomRole> role;
    QString name;
    bool present = true;     ///< False while the service holds the place of one who dropped out.
    std::optional<bool> ru;  ///< On a Russian network.
    bool sealedName = false; ///< The name opened with the room secret, so this peer holds it.
    bool callee = false;     ///< The name was sealed with the call key that the host expects.

    bool operator==(const ZVRoomPeer&) const = default;
};

/// A participant whose application is too old for the room.
struct ZVRoomPeerUpdate {
    QString name;
    ZVRoomApp app = ZVRoomApp::artist;
    bool updating = false; ///< It is being updated right now.

    bool operator==(const ZVRoomPeerUpdate&) const = default;
};

struct ZVRoomIceServer {
    QStringList urls;
    std::optional<QString> username;
    std::optional<QString> credential;
    std::optional<double> expiresAt;

    bool operator==(const ZVRoomIceServer&) const = default;
};

/// A room's invite link as the service gives it: without the secret.
struct ZVRoomLinkInfo {
    QString token;
    QString linkURL;
    QString joinURL;
    std::optional<double> expiresAt;

    bool operator==(const ZVRoomLinkInfo&) const = default;
};

struct ZVRoomCreated {
    QString room;
    QString participant;
    std::int64_t capacity = 0;
    std::optional<double> expiresAt;
    ZVRoomLinkInfo link;

    bool operator==(const ZVRoomCreated&) const = default;
};

struct ZVRoomCreateReply {
    ZVRoomCreated created;
    QString hostSecret; ///< With which the creator connects.
};

// The next three convert from their kind: `core.phase() == ZVRoomPhase::admitted`.

/// Why a room ended or a guest was turned away.
struct ZVRoomEndReason {
    enum Kind { roomEnded, hostGone, expired, declined, other };

    ZVRoomEndReason(Kind kind, QString text = {}) : kind(kind), text(std::move(text)) {}
    [[nodiscard]] static ZVRoomEndReason fromWord(const std::optional<QString>& word);

    bool operator==(const ZVRoomEndReason&) const = default;

    Kind kind;
    QString text; ///< For `other`: the service's word.
};

/// This participant's standing in the room. The last three are final.
struct ZVRoomPhase {
    enum Kind { none, waiting, admitted, declined, ended, left };

    ZVRoomPhase(Kind kind = none, std::optional<ZVRoomEndReason> reason = {}) : kind(kind), reason(std::move(reason)) {}
    bool operator==(const ZVRoomPhase&) const = default;

    Kind kind;
    std::optional<ZVRoomEndReason> reason; ///< For `declined` and `ended`.
};

/// The state of the room socket.
struct ZVRoomConnection {
    enum Kind {
        idle,
        connecting,
        online,
        reconnecting,
        lost,     ///< Reconnecting was given up.
        closed,   ///< Stopped without ending the session: replaced by a newer connection, or suspended.
        finished, ///< The session is over for good.
    };

    ZVRoomConnection(Kind kind = idle, int attempt = 0) : kind(kind), attempt(attempt) {}
    bool operator==(const ZVRoomConnection&) const = default;

    Kind kind;
    int attempt; ///< For `reconnecting`; counts from 1.
};

/// A display name, percent-encoded.
[[nodiscard]] QString zvRoomEncodeName(const QString& name);

} // namespace zv
