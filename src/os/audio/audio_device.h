#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv::os {

enum class AudioDirection { input, output };

enum class AudioBus { builtIn, usb, thunderbolt, firewire, pci, bluetooth, software, other };

struct RateRange {
    std::uint32_t lowest = 0;
    std::uint32_t highest = 0;

    bool operator==(const RateRange&) const = default;
};

/// The inputs of a device, or its outputs.
struct AudioSide {
    std::vector<std::string> channelNames; ///< One a channel; empty where it has no name of its own.
    double latencyBuffers = 0;             ///< The part of the latency that grows with the buffer size.
    std::uint32_t latencyFrames = 0;       ///< The rest of it.
    int clockPriority = 0;                 ///< Among linked devices the highest is the clock.

    [[nodiscard]] int channels() const { return static_cast<int>(channelNames.size()); }
    bool operator==(const AudioSide&) const = default;
};

/// A sound card with all its sinks and sources, or a node that belongs to no card.
struct AudioDevice {
    std::string uid; ///< The same after it is plugged in again, and after a restart.
    std::string name;
    std::string maker;
    AudioBus bus = AudioBus::other;
    AudioSide inputs;
    AudioSide outputs;
    std::vector<RateRange> rates;  ///< What it runs at without resampling; empty when unknown.
    std::uint32_t clockDomain = 0; ///< Equal for devices on one clock; 0 when unknown.

    // What it runs with unless a stream insists on something else.
    std::uint32_t sampleRate = 0;
    std::uint32_t bufferFrames = 0;
    std::uint32_t minBufferFrames = 0;
    std::uint32_t maxBufferFrames = 0;

    [[nodiscard]] const AudioSide& side(AudioDirection direction) const {
        return direction == AudioDirection::input ? inputs : outputs;
    }
    bool operator==(const AudioDevice&) const = default;
};

} // namespace zv::os
