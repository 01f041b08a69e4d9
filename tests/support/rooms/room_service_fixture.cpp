#include "support/rooms/room_service_fixture.h"

#include "services/account/account_config.h"

#include <stdexcept>

namespace zv::test {
namespace {

constexpr const char* kEmail = "producer@example.test";
constexpr const char* kPassword = "a long enough password";

} // namespace

bool RoomServiceFixture::startService() {
    if (!inOwnNamespaces(Service::hosts())) return false;
    service.emplace();
    rooms = &service->add<standin::RoomRoutes>(service->accounts);
    hubs = &service->add<standin::HubRoutes>();
    service->accounts.addAccount(kEmail, kPassword, "Producer");
    account = ZVAccountConfig::makeSession(ZVAppKind::studio, ZVAccountConfig::baseURL(), HttpSession(),
                                           std::make_shared<ZVMemorySecureStore>(), [](const QString&) {});
    await(account->login(kEmail, kPassword));
    return true;
}

std::shared_ptr<ZVRoomHost> RoomServiceFixture::openRoom() {
    auto host = std::make_shared<ZVRoomHost>(*account, transport, std::make_shared<ZVMemorySecureStore>(),
                                             Service::kHub, clock, log);
    host->nameSecret = [this] { return secret; };
    await(host->create(std::nullopt, ZVRoomRole::artist));
    return host;
}

std::shared_ptr<ZVRoomGuest> RoomServiceFixture::makeGuest() {
    return std::make_shared<ZVRoomGuest>(transport, std::make_shared<ZVMemorySecureStore>(), clock, log);
}

std::shared_ptr<ZVRoomGuest> RoomServiceFixture::waitingGuest(ZVRoomHost& host, const QString& name) {
    const auto guest = makeGuest();
    await(guest->joinLink(inviteLink(host), name));
    const auto isListed = [&] {
        return !host.pending().empty() && host.pending().back().participant == guest->participant();
    };
    if (!spinUntil(isListed)) throw std::runtime_error("the host never heard of the guest");
    return guest;
}

std::shared_ptr<ZVRoomGuest> RoomServiceFixture::admittedGuest(ZVRoomHost& host, const QString& name) {
    const auto guest = waitingGuest(host, name);
    host.admit(*guest->participant());
    if (!spinUntil([&] { return guest->phase() == ZVRoomPhase::admitted && !host.peers().empty(); })) {
        throw std::runtime_error("the guest was never admitted");
    }
    return guest;
}

QString RoomServiceFixture::inviteLink(const ZVRoomHost& host) const {
    return ZVRoomSecret::link(host.link().value().linkURL, secret);
}

QByteArray RoomServiceFixture::allTheServiceSaw() {
    QByteArray seen = dumpJson(rooms->received()) + dumpJson(hubs->received());
    for (const standin::Request& request : service->server.requests()) {
        seen += (request.path + request.query.toString()).toUtf8() + request.body;
        for (const auto& [name, value] : request.headers) seen += name + value;
    }
    return seen;
}

} // namespace zv::test
