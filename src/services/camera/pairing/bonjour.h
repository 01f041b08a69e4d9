#pragma once

/// Service discovery through the Avahi daemon. Main thread only. Without the daemon nothing is advertised or
/// found, and both sides begin to work once it appears.

#include "runtime/clock.h"
#include "runtime/event_loop.h"
#include "services/camera/pairing/cam_net.h"

#include <functional>
#include <memory>

namespace zv {

/// The text form of the pairing service with this name.
[[nodiscard]] QString bonjourEndpoint(const QString& name);

class AvahiConnection;

/// Advertises the pairing service for as long as it lives.
class BonjourAdvertisement {
public:
    BonjourAdvertisement(QString name, std::uint16_t port, Clock& clock, std::function<void(bool advertised)> onChange);
    ~BonjourAdvertisement();

private:
    std::unique_ptr<AvahiConnection> avahi_;
};

struct BonjourService {
    QString name;
    QString host; ///< an IPv4 address
    std::uint16_t port = 0;
};

/// Looks for the pairing services with the given names for as long as it lives.
class BonjourBrowser {
public:
    struct Callbacks {
        std::function<void(BonjourService)> found;
        std::function<void(CamNetFailure)> waiting; ///< it may still find something later
        std::function<void(CamNetFailure)> failed;
    };

    BonjourBrowser(QStringList names, Clock& clock, Callbacks callbacks);
    ~BonjourBrowser();

private:
    std::unique_ptr<AvahiConnection> avahi_;
};

} // namespace zv
