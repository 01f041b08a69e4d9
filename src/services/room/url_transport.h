#pragma once

#include "runtime/net/http_session.h"
#include "runtime/text.h"
#include "services/room/room_protocol.h"
#include "services/room/room_transport.h"

#include <optional>

namespace zv {

/// The room service over HTTPS and WSS. It must outlive the tasks that it returns.
class ZVRoomURLTransport : public ZVRoomTransport {
public:
    /// Without a session, each host gets the one that `ZVNet` chooses for it.
    explicit ZVRoomURLTransport(ZVRoomProtocol protocol, std::optional<HttpSession> urlSession = {}, LogLine log = {});

    Task<ZVRoomCreateReply> createRoom(QString host, QString access, std::optional<std::int64_t> capacity,
                                       std::optional<QString> linkRole) override;
    Task<Opened> connect(QString host, RoomEntry entry) override;
    Task<> notifyUpdating(QString host, QString link, std::optional<QString> nameBox) override;

private:
    [[nodiscard]] HttpSession sessionFor(const QString& host) const;
    [[nodiscard]] HttpRequest socketRequest(const QString& host, const RoomEntry& entry, bool updating) const;
    void log(const QString& line) const;

    ZVRoomProtocol protocol_;
    std::optional<HttpSession> urlSession_;
    LogLine log_;
};

} // namespace zv
