#include "os/audio/graph_model.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <initializer_list>
#include <tuple>

namespace zv::os::pipewire {
namespace {

using Node = std::pair<const ObjectId, NodeRecord>;
using Nodes = std::vector<const Node*>;

bool hasSide(const std::string& mediaClass, AudioDirection direction) {
    if (mediaClass == "Audio/Duplex") return true;
    if (direction == AudioDirection::output) return mediaClass == "Audio/Sink";
    return mediaClass == "Audio/Source" || mediaClass == "Audio/Source/Virtual";
}

std::string firstText(const Properties& properties, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (std::string text = properties.text(key); !text.empty()) return text;
    }
    return {};
}

/// The node's card where it has one, since the card names and describes the whole device.
const Properties& identityOf(const GraphModel& model, const NodeRecord& node) {
    if (node.properties.text("device.id").empty()) return node.properties;
    const auto card = model.cards.find(node.properties.number("device.id"));
    return card == model.cards.end() ? node.properties : card->second;
}

std::string uidOf(const GraphModel& model, const NodeRecord& node) {
    return firstText(identityOf(model, node), {"device.name", "node.name"});
}

/// In an order that does not depend on which appeared first: a laptop's speakers come before its HDMI sockets.
Nodes nodesOf(const GraphModel& model, const std::string& uid) {
    Nodes nodes;
    for (const Node& node : model.nodes) {
        if (uidOf(model, node.second) == uid) nodes.push_back(&node);
    }
    std::ranges::sort(nodes, {}, [](const Node* node) {
        const Properties& properties = node->second.properties;
        return std::tuple(-std::int64_t{properties.number("priority.session")}, properties.text("node.name"));
    });
    return nodes;
}

/// What a device captures leaves its node through output ports, and the other way round.
std::vector<const PortRecord*> portsOf(const GraphModel& model, const Node& node, AudioDirection direction) {
    std::vector<const PortRecord*> ports;
    if (!hasSide(node.second.properties.text("media.class"), direction)) return ports;
    for (const auto& [id, port] : model.ports) {
        if (port.properties.number("node.id") == node.first &&
            port.properties.text("port.direction") == (direction == AudioDirection::input ? "out" : "in") &&
            port.properties.text("format.dsp").ends_with("audio")) {
            ports.push_back(&port);
        }
    }
    std::ranges::sort(ports, {}, [](const PortRecord* port) { return port->properties.number("port.id"); });
    return ports;
}

AudioSide sideOf(const GraphModel& model, Nodes nodes, AudioDirection direction) {
    std::erase_if(nodes, [&](const Node* node) { return portsOf(model, *node, direction).empty(); });
    if (nodes.empty()) return {};
    const NodeRecord& first = nodes.front()->second;
    const Latency& latency = direction == AudioDirection::input ? first.capture : first.playback;
    AudioSide side{.latencyBuffers = latency.buffers,
                   .latencyFrames = latency.frames,
                   .clockPriority = static_cast<int>(first.properties.number("priority.driver"))};
    for (const Node* node : nodes) {
        // "FL" alone says nothing about a socket of an audio interface; it helps only to tell nodes apart.
        const std::string part =
            firstText(node->second.properties, {"device.profile.description", "node.description", "node.name"});
        for (const PortRecord* port : portsOf(model, *node, direction)) {
            side.channelNames.push_back(nodes.size() > 1 ? part + " " + port->properties.text("audio.channel") : "");
        }
    }
    return side;
}

AudioBus busOf(const Properties& identity) {
    const std::string bus = identity.text("device.bus");
    if (bus == "usb") return AudioBus::usb;
    if (bus == "bluetooth" || identity.text("device.api") == "bluez5") return AudioBus::bluetooth;
    if (bus == "firewire" || bus == "ieee1394") return AudioBus::firewire;
    if (bus == "thunderbolt") return AudioBus::thunderbolt;
    if (firstText(identity, {"device.form-factor", "device.form_factor"}) == "internal") return AudioBus::builtIn;
    if (bus == "pci") return AudioBus::pci;
    return bus.empty() && identity.text("device.api").empty() ? AudioBus::software : AudioBus::other;
}

/// A rate is native only when every part of the device runs at it.
std::vector<RateRange> commonRates(const Nodes& nodes) {
    std::optional<std::vector<RateRange>> common;
    for (const Node* node : nodes) {
        const std::vector<RateRange>& own = node->second.rates;
        if (own.empty()) continue;
        std::vector<RateRange> shared;
        for (const RateRange& known : common.value_or(own)) {
            for (const RateRange& range : own) {
                const RateRange overlap{std::max(known.lowest, range.lowest), std::min(known.highest, range.highest)};
                if (overlap.lowest <= overlap.highest && std::ranges::count(shared, overlap) == 0)
                    shared.push_back(overlap);
            }
        }
        common = shared;
    }
    return common.value_or(std::vector<RateRange>());
}

std::uint32_t clockDomainOf(const Nodes& nodes) {
    const std::string clock = nodes.front()->second.properties.text("clock.name");
    const auto isOnIt = [&](const Node* node) { return node->second.properties.text("clock.name") == clock; };
    if (clock.empty() || !std::ranges::all_of(nodes, isOnIt)) return 0;
    return static_cast<std::uint32_t>(std::hash<std::string>()(clock)) | 1U;
}

/// A setting can be forced, changed at run time, or left as the daemon was configured.
std::uint32_t clockSetting(const GraphModel& model, const std::string& name) {
    if (const std::uint32_t forced = model.settings.number("clock.force-" + name)) return forced;
    if (const std::uint32_t current = model.settings.number("clock." + name)) return current;
    return model.daemon.number("default.clock." + name);
}

/// The graph's rate where the device has it; elsewhere the daemon would resample, so the nearest native one.
std::uint32_t nativeRateNear(std::uint32_t wanted, const std::vector<RateRange>& rates) {
    if (rates.empty()) return wanted;
    std::vector<std::uint32_t> candidates;
    candidates.reserve(rates.size());
    for (const RateRange& range : rates) candidates.push_back(std::clamp(wanted, range.lowest, range.highest));
    return std::ranges::min(candidates, {},
                            [wanted](std::uint32_t rate) { return std::max(rate, wanted) - std::min(rate, wanted); });
}

AudioDevice describe(const GraphModel& model, const std::string& uid) {
    const Nodes nodes = nodesOf(model, uid);
    const Properties& identity = identityOf(model, nodes.front()->second);
    AudioDevice device{.uid = uid,
                       .name =
                           firstText(identity, {"device.description", "node.description", "device.name", "node.name"}),
                       .maker = identity.text("device.vendor.name"),
                       .bus = busOf(identity),
                       .inputs = sideOf(model, nodes, AudioDirection::input),
                       .outputs = sideOf(model, nodes, AudioDirection::output),
                       .rates = commonRates(nodes),
                       .clockDomain = clockDomainOf(nodes),
                       .bufferFrames = clockSetting(model, "quantum"),
                       .minBufferFrames = clockSetting(model, "min-quantum"),
                       .maxBufferFrames = clockSetting(model, "max-quantum")};
    device.sampleRate = nativeRateNear(clockSetting(model, "rate"), device.rates);
    return device;
}

} // namespace

std::string Properties::text(const std::string& key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? std::string() : found->second;
}

std::uint32_t Properties::number(const std::string& key) const {
    const std::string digits = text(key);
    std::uint32_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

bool isDeviceClass(const std::string& mediaClass) {
    return hasSide(mediaClass, AudioDirection::input) || hasSide(mediaClass, AudioDirection::output);
}

std::vector<AudioDevice> GraphModel::devices() const {
    std::map<std::uint64_t, std::string> uidsByArrival;
    for (const auto& [id, node] : nodes) uidsByArrival[node.arrival] = uidOf(*this, node);

    std::vector<AudioDevice> devices;
    for (const auto& [arrival, uid] : uidsByArrival) {
        if (uid.empty() || std::ranges::count(devices, uid, &AudioDevice::uid) > 0) continue;
        // A node has no ports until it has been configured.
        AudioDevice device = describe(*this, uid);
        if (device.inputs.channels() + device.outputs.channels() > 0) devices.push_back(std::move(device));
    }
    return devices;
}

std::optional<std::string> GraphModel::defaultUid(AudioDirection direction) const {
    const std::string name =
        defaults.text(direction == AudioDirection::input ? "default.audio.source" : "default.audio.sink");
    for (const auto& [id, node] : nodes) {
        if (!name.empty() && node.properties.text("node.name") == name) return uidOf(*this, node);
    }
    return std::nullopt;
}

const PortRecord* GraphModel::channelPort(const std::string& uid, AudioDirection direction, int index) const {
    for (const Node* node : nodesOf(*this, uid)) {
        for (const PortRecord* port : portsOf(*this, *node, direction)) {
            if (index-- == 0) return port;
        }
    }
    return nullptr;
}

const PortRecord* GraphModel::namedPort(ObjectId node, const std::string& name) const {
    for (const auto& [id, port] : ports) {
        if (port.properties.number("node.id") == node && port.properties.text("port.name") == name) return &port;
    }
    return nullptr;
}

} // namespace zv::os::pipewire
