#pragma once

#include "runtime/clock.h"
#include "runtime/net/web_socket.h"
#include "runtime/task.h"
#include "services/talk/signaling/session_signaling.h"
#include "services/talk/signaling/talk_error.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>

namespace zv {

/// A room that was created on a hub.
struct ZVTalkInvite {
    QString room;
    QString inviteURL; ///< Ends in the performer's key.
    QString joinURL;
    QString wsURL;
    QString producerKey;
    std::int64_t expiresAt = 0; ///< Seconds since 1970.
};

/// Signalling through the hub: one WebSocket for each side, entered with that side's key, and a small
/// HTTPS API for the producer's rooms. It reconnects until it is closed or its key is refused. Main thread only.
class ZVHubSignaling : public ZVSessionSignaling {
public:
    struct Deletion {
        bool ok = false; ///< The room is gone, or never was.
        QString text;    ///< For the log.
    };

    /// The clock times the reconnects.
    explicit ZVHubSignaling(Clock& clock = systemClock()) : clock_(clock) {}

    /// A hub's base URL, from a URL or a bare host. Plain http is for this computer only.
    [[nodiscard]] static std::optional<QUrl> baseFrom(const QString& address);
    /// It holds the key: never log it.
    [[nodiscard]] static QUrl wsFrom(const QUrl& base, const QString& key);

    /// Also points this channel at the new room, as its producer. Throws `ZVTalkError`.
    Task<ZVTalkInvite> createRoomAt(QUrl base, QString token);
    static Task<Deletion> deleteRoom(QString room, QUrl base, QString token, double timeoutSeconds);

    /// Names the room that `open` enters.
    void setServer(const QUrl& base, const QString& key);

    void attach(ZVSessionSignalingDelegate& delegate, LogLine log) override;
    bool open() override;
    void sendData(const Json& message) override;
    void requestIceServers() override;
    void bye() override;
    void close() override;
    void reset() override;
    void invalidate() override;
    [[nodiscard]] ZVHubSignaling* primaryHub() override { return this; }

    /// One text message of the hub's socket, as its reader hands it on; anything but a JSON object is ignored. The
    /// delegate may destroy the channel on hearing it.
    void hear(QByteArrayView text);

private:
    static constexpr int kFirstBackoffSeconds = 1;

    Task<ZVTalkInvite> requestRoom(QUrl base, QString token);

    void wsOpen();
    void dropSocket();
    Task<> wsRecv();
    void wsLost(int closeCode, const QString& description);
    void hubMsg(const Json& message);
    /// False when the delegate closed or destroyed the channel on hearing it.
    [[nodiscard]] bool reportRegion(const Json& message, std::string_view peerKey);
    void send(const Json& message);

    Clock& clock_;
    SignalingAttachment attachment_;
    std::optional<QUrl> wsURL_;
    std::unique_ptr<WebSocket> ws_;
    bool stopped_ = false;
    bool up_ = false; ///< From the hub's welcome until the connection is lost.
    int backoffSeconds_ = kFirstBackoffSeconds;
    int selfRU_ = kRegionUnknown;
    Timer reconnect_;
    Lifetime connection_; ///< Renewed with each socket.
    TaskScope reading_;
    TaskScope requests_;
};

} // namespace zv
