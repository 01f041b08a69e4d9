#pragma once

#include "os/network.h"

#include <QString>

/// Tells one network from another, so that what was learnt at home does not apply at the office.
namespace zv::ZVNetworkPath {

/// "status|kind/interface,...|gateway,...", each list in ascending order.
[[nodiscard]] QString fingerprintOf(const os::NetworkPath& path);

/// Of the network that this computer is on now. The kernel answers at once, so nothing is watched.
[[nodiscard]] QString fingerprint();

} // namespace zv::ZVNetworkPath
