#pragma once

/// A copy of what the PipeWire daemon has announced, and the rules that make devices of it. Plain data.

#include "os/audio/audio_device.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zv::os::pipewire {

/// The daemon reuses its ids.
using ObjectId = std::uint32_t;

class Properties {
public:
    void set(const std::string& key, const std::string& value) { values_[key] = value; }

    /// Empty, or 0, when absent.
    [[nodiscard]] std::string text(const std::string& key) const;
    [[nodiscard]] std::uint32_t number(const std::string& key) const;

private:
    std::map<std::string, std::string> values_;
};

struct Latency {
    double buffers = 0;
    std::uint32_t frames = 0;
};

struct NodeRecord {
    std::uint64_t arrival = 0; ///< Unlike an id, never used twice.
    Properties properties;
    std::vector<RateRange> rates;
    Latency capture;
    Latency playback;
};

struct PortRecord {
    ObjectId id = 0;
    std::uint64_t arrival = 0;
    Properties properties;
};

struct GraphModel {
    std::map<ObjectId, Properties> cards;
    std::map<ObjectId, NodeRecord> nodes; ///< Only sinks, sources and duplex nodes.
    std::map<ObjectId, PortRecord> ports;
    Properties daemon;
    Properties settings;
    Properties defaults; ///< Node names.

    [[nodiscard]] std::vector<AudioDevice> devices() const;
    [[nodiscard]] std::optional<std::string> defaultUid(AudioDirection direction) const;

    /// Null when there is no such channel.
    [[nodiscard]] const PortRecord* channelPort(const std::string& uid, AudioDirection direction, int index) const;
    [[nodiscard]] const PortRecord* namedPort(ObjectId node, const std::string& name) const;
};

/// Whether a node of this media class is a device, or a part of one.
[[nodiscard]] bool isDeviceClass(const std::string& mediaClass);

} // namespace zv::os::pipewire
