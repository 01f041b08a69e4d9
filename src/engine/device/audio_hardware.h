#pragma once

#include "engine/device/audio_device.h"
#include "os/audio/audio_graph.h"
#include "os/audio/audio_stream.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

/// A device of the sound server, or an aggregate of them.
struct HardwareDevice {
    AudioDeviceId id = 0;
    os::AudioDevice description;        ///< With the rate and buffer size that we chose for it.
    std::vector<os::AudioDevice> parts; ///< The device itself, or an aggregate's devices in channel order.

    [[nodiscard]] bool isAggregate() const { return parts.size() > 1; }

    /// Where a channel, counted from 1, really is.
    [[nodiscard]] std::optional<os::DeviceChannel> map_ch(os::AudioDirection direction, int channel) const;
};

/// The sound devices as this process sees them. PipeWire knows neither aggregates nor a rate that belongs to a
/// device, so both are kept here and take effect through our own stream. Any thread but the audio callback.
class AudioHardware {
public:
    /// Device ids and aggregates are valid throughout the process, so there is one.
    [[nodiscard]] static AudioHardware& ofProcess();

    [[nodiscard]] os::AudioGraph& graph() { return graph_; }

    /// An aggregate is listed only while all its parts are.
    [[nodiscard]] std::vector<HardwareDevice> devices();
    [[nodiscard]] std::optional<HardwareDevice> device(AudioDeviceId id);
    [[nodiscard]] std::optional<HardwareDevice> find(std::string_view uidOrName);

    void chooseFormat(AudioDeviceId id, os::AudioStream::Format format);
    void forgetFormat(AudioDeviceId id);

    struct Aggregate {
        std::string name;
        std::string clockUid;
        std::vector<std::string> partUids;
    };
    void addAggregate(const std::string& uid, Aggregate aggregate);
    /// False when there was none.
    bool removeAggregate(const std::string& uid);

private:
    [[nodiscard]] HardwareDevice identified(os::AudioDevice description, std::vector<os::AudioDevice> parts);

    os::AudioGraph graph_;
    std::mutex mutex_;
    std::map<std::string, AudioDeviceId> ids_;
    std::map<AudioDeviceId, os::AudioStream::Format> formats_;
    std::map<std::string, Aggregate> aggregates_;
};

} // namespace zv
