#pragma once

#include "services/room/room_guest.h"
#include "services/room/room_host.h"
#include "services/room/room_secret.h"
#include "services/room/url_transport.h"
#include "standins/rooms/hub_routes.h"
#include "standins/rooms/room_routes.h"
#include "standins/service/service.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"

#include <gmock/gmock.h>

namespace zv::test {

inline auto failsWith(const ZVRoomError& error) {
    return testing::Throws<ZVRoomError>(testing::Eq(error));
}

/// The stand-in service with its hubs and rooms, and a producer who is signed in to it.
/// The cores wait on `clock`, which the test moves; the network keeps real time.
class RoomServiceFixture : public testing::Test {
protected:
    using Service = standin::Service;

    /// False in the process that only waits for the test's verdict.
    [[nodiscard]] bool startService();

    /// Connected to a new room on the first hub, whose secret is `secret`.
    [[nodiscard]] std::shared_ptr<ZVRoomHost> openRoom();
    [[nodiscard]] std::shared_ptr<ZVRoomGuest> makeGuest();
    /// A guest who waits in the host's room, and one who has been let in.
    [[nodiscard]] std::shared_ptr<ZVRoomGuest> waitingGuest(ZVRoomHost& host, const QString& name);
    [[nodiscard]] std::shared_ptr<ZVRoomGuest> admittedGuest(ZVRoomHost& host, const QString& name);
    [[nodiscard]] QString inviteLink(const ZVRoomHost& host) const;

    /// Every request and message that the service has had, as one text.
    [[nodiscard]] QByteArray allTheServiceSaw();

    std::optional<Service> service;
    standin::RoomRoutes* rooms = nullptr;
    standin::HubRoutes* hubs = nullptr;
    std::unique_ptr<ZVAccountSession> account;

    ManualClock clock;
    const QByteArray secret = ZVRoomSecret::generate().value();
    UserDefaults defaults;
    std::shared_ptr<ZVRoomTransport> transport = std::make_shared<ZVRoomURLTransport>(ZVRoomProtocol(defaults));
    QStringList lines;
    LogLine log = [this](const QString& line) { lines << line; };
};

} // namespace zv::test
