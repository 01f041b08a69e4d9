#include "session/backend/net_services.h"

#include "engine/host/peer_services.h"

namespace zv {

std::uint32_t NetServices::read(const std::optional<QString>& peer) {
    return zv_aw_read(nullptr, peer.value_or("").toStdString());
}

bool NetServices::onWifi() {
    return (read(std::nullopt) & kAwRouteIsWifi) != 0;
}

bool NetServices::hint(std::uint32_t bits) {
    return (bits & kAwRouteIsWifi) != 0 && (bits & kAwServices) != 0;
}

NetServicesWatch::NetServicesWatch(std::optional<QString> peer, double periodSeconds,
                                   std::function<void(bool)> onChange, Clock& clock, Reader reader)
    : ZVFlagWatch(
          periodSeconds,
          [peer = std::move(peer), reader = std::move(reader)] { return NetServices::hint(reader(peer)); },
          std::move(onChange), clock) {}

} // namespace zv
