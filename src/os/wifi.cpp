#include "os/wifi.h"

#include "os/file_descriptor.h"
#include "os/netlink.h"

#include <linux/genetlink.h>
#include <linux/nl80211.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>

namespace zv::os {
namespace {

using netlink::Attributes;
using netlink::Message;

constexpr int kFirst5GhzMhz = 5000;

netlink::Request genericRequest(std::uint16_t family, std::uint8_t command) {
    return {NETLINK_GENERIC, family, netlink::bytesOf(genlmsghdr{.cmd = command, .version = 1})};
}

Attributes attributesOf(const Message& message) {
    return Attributes(message, sizeof(genlmsghdr));
}

std::optional<std::uint16_t> findWifiFamily() {
    const auto answer = genericRequest(GENL_ID_CTRL, CTRL_CMD_GETFAMILY)
                            .add(CTRL_ATTR_FAMILY_NAME, netlink::bytesOf(NL80211_GENL_NAME))
                            .get();
    if (!answer) return std::nullopt;
    return attributesOf(*answer).value<std::uint16_t>(CTRL_ATTR_FAMILY_ID);
}

/// Leaves out the radios' nameless helper devices.
std::vector<Message> listInterfaces(std::uint16_t family) {
    auto interfaces = genericRequest(family, NL80211_CMD_GET_INTERFACE).dump().value_or(std::vector<Message>());
    std::erase_if(interfaces, [](const Message& message) { return !attributesOf(message).find(NL80211_ATTR_IFNAME); });
    return interfaces;
}

std::vector<Message> listForInterface(std::uint16_t family, std::uint8_t command, std::uint32_t index) {
    return genericRequest(family, command)
        .add(NL80211_ATTR_IFINDEX, netlink::bytesOf(index))
        .dump()
        .value_or(std::vector<Message>());
}

bool isUp(const std::string& name) {
    const FileDescriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ifreq request{};
    name.copy(request.ifr_name, IFNAMSIZ - 1);
    return ::ioctl(socket.get(), SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_UP) != 0;
}

int widthMhz(std::optional<std::uint32_t> width) {
    if (!width) return 0;
    switch (*width) {
    case NL80211_CHAN_WIDTH_20_NOHT:
    case NL80211_CHAN_WIDTH_20: return 20;
    case NL80211_CHAN_WIDTH_40: return 40;
    case NL80211_CHAN_WIDTH_80: return 80;
    case NL80211_CHAN_WIDTH_80P80:
    case NL80211_CHAN_WIDTH_160: return 160;
    case NL80211_CHAN_WIDTH_320: return 320;
    default: return 0;
    }
}

/// The kernel names no standard, but each has its own kind of modulation index.
WifiStandard standardOf(const Attributes& rate, const WifiRadio& radio) {
    constexpr double kFastest80211bMbps = 11;
    if (rate.find(NL80211_RATE_INFO_EHT_MCS)) return WifiStandard::be;
    if (rate.find(NL80211_RATE_INFO_HE_MCS)) return WifiStandard::ax;
    if (rate.find(NL80211_RATE_INFO_VHT_MCS)) return WifiStandard::ac;
    if (rate.find(NL80211_RATE_INFO_MCS)) return WifiStandard::n;
    if (radio.frequencyMhz >= kFirst5GhzMhz) return WifiStandard::a;
    return radio.transmitRateMbps > kFastest80211bMbps ? WifiStandard::g : WifiStandard::b;
}

void readStation(const Message& station, WifiRadio& radio) {
    constexpr double kMbpsPerUnit = 0.1;
    const Attributes info = attributesOf(station).nested(NL80211_ATTR_STA_INFO);
    const Attributes rate = info.nested(NL80211_STA_INFO_TX_BITRATE);
    radio.signalDbm = info.value<std::int8_t>(NL80211_STA_INFO_SIGNAL); // NOLINT(bugprone-signed-char-misuse): dBm.
    radio.transmitRateMbps = rate.value<std::uint32_t>(NL80211_RATE_INFO_BITRATE32) * kMbpsPerUnit;
    radio.standard = standardOf(rate, radio);
}

WifiRadio readRadio(std::uint16_t family, const Attributes& interface) {
    WifiRadio radio;
    radio.interfaceName = interface.text(NL80211_ATTR_IFNAME);
    radio.powered = isUp(radio.interfaceName);
    radio.frequencyMhz = interface.value<std::int32_t>(NL80211_ATTR_WIPHY_FREQ);
    radio.channelWidthMhz =
        widthMhz(netlink::valueAt<std::uint32_t>(interface.find(NL80211_ATTR_CHANNEL_WIDTH).value_or(ByteView())));
    if (interface.find(NL80211_ATTR_WIPHY_TX_POWER_LEVEL)) {
        const double powerDbm = interface.value<std::int32_t>(NL80211_ATTR_WIPHY_TX_POWER_LEVEL) / 100.0;
        radio.transmitPowerMilliwatts = static_cast<int>(std::lround(std::pow(10, powerDbm / 10)));
    }

    const auto index = interface.value<std::uint32_t>(NL80211_ATTR_IFINDEX);
    if (const auto stations = listForInterface(family, NL80211_CMD_GET_STATION, index); !stations.empty()) {
        readStation(stations.front(), radio);
    }
    for (const Message& channel : listForInterface(family, NL80211_CMD_GET_SURVEY, index)) {
        const Attributes survey = attributesOf(channel).nested(NL80211_ATTR_SURVEY_INFO);
        if (survey.find(NL80211_SURVEY_INFO_IN_USE))
            radio.noiseDbm =
                survey.value<std::int8_t>(NL80211_SURVEY_INFO_NOISE); // NOLINT(bugprone-signed-char-misuse): dBm.
    }
    return radio;
}

} // namespace

std::vector<std::string> wifiInterfaceNames() {
    std::vector<std::string> names;
    if (const auto family = findWifiFamily()) {
        for (const Message& interface : listInterfaces(*family)) {
            names.push_back(attributesOf(interface).text(NL80211_ATTR_IFNAME));
        }
    }
    return names;
}

std::optional<std::vector<WifiRadio>> wifiRadios() {
    const auto family = findWifiFamily();
    if (!family) return std::nullopt;
    std::vector<WifiRadio> radios;
    for (const Message& interface : listInterfaces(*family))
        radios.push_back(readRadio(*family, attributesOf(interface)));
    std::ranges::partition(radios, [](const WifiRadio& radio) { return radio.frequencyMhz != 0; });
    return radios;
}

int wifiChannelNumber(int frequencyMhz) {
    constexpr int kChannelSpacingMhz = 5;
    constexpr struct {
        int lowestMhz, highestMhz, channelZeroMhz;
    } kBands[] = {{2412, 2472, 2407}, {2484, 2484, 2414}, {5005, 5920, 5000}, {5935, 5935, 5925}, {5955, 7115, 5950}};
    for (const auto& band : kBands) {
        if (frequencyMhz >= band.lowestMhz && frequencyMhz <= band.highestMhz) {
            return (frequencyMhz - band.channelZeroMhz) / kChannelSpacingMhz;
        }
    }
    return 0;
}

} // namespace zv::os
