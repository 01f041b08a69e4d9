#pragma once

#include <string>

namespace zv {

/// A short name for the network this machine is in: its IPv4 default gateway with that gateway's
/// hardware address, or with the interface when that is unknown. "none" without a default route.
[[nodiscard]] std::string zv_netfp();

} // namespace zv
