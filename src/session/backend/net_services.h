#pragma once

#include "services/awdl/flag_watch.h"

#include <QString>

namespace zv {

/// Whether peer-to-peer Wi-Fi services are on while the link runs over Wi-Fi, which they disturb. Any thread.
namespace NetServices {

/// The engine's peer-service bits, for the route to `peer` or else the default route.
[[nodiscard]] std::uint32_t read(const std::optional<QString>& peer);
[[nodiscard]] bool onWifi();
/// Whether the bits are worth a word to the performer.
[[nodiscard]] bool hint(std::uint32_t bits);

} // namespace NetServices

/// Reports `NetServices::hint` whenever it changes.
class NetServicesWatch : public ZVFlagWatch {
public:
    using Reader = std::function<std::uint32_t(const std::optional<QString>& peer)>;

    static constexpr double kPeriodSeconds = 5;

    NetServicesWatch(std::optional<QString> peer, double periodSeconds, std::function<void(bool)> onChange,
                     Clock& clock = systemClock(), Reader reader = NetServices::read);
};

} // namespace zv
