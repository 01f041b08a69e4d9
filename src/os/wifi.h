#pragma once

/// The Wi-Fi radios, from nl80211. Needs no privilege.

#include <optional>
#include <string>
#include <vector>

namespace zv::os {

enum class WifiStandard { none, a, b, g, n, ac, ax, be };

/// A figure that the driver does not report is 0.
struct WifiRadio {
    std::string interfaceName;
    bool powered = false;
    int signalDbm = 0;
    int noiseDbm = 0;
    int frequencyMhz = 0;
    int channelWidthMhz = 0;
    double transmitRateMbps = 0;
    int transmitPowerMilliwatts = 0;
    WifiStandard standard = WifiStandard::none;
};

[[nodiscard]] std::vector<std::string> wifiInterfaceNames();

/// Those that are on a channel come first. Nothing when the kernel has no Wi-Fi support.
[[nodiscard]] std::optional<std::vector<WifiRadio>> wifiRadios();

/// 0 for a frequency outside the 2.4, 5 and 6 GHz bands.
[[nodiscard]] int wifiChannelNumber(int frequencyMhz);

} // namespace zv::os
