#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zv::os {

/// One channel of a device, counted from 0.
struct DeviceChannel {
    std::string uid;
    int index = 0;
};

/// One turn of the graph. Another program can change the rate and the size, so read them every time.
struct AudioCycle {
    std::uint32_t frames = 0;
    std::uint32_t sampleRate = 0;
    std::uint64_t position = 0;        ///< In frames, on the clock of the device that drives the graph.
    std::uint64_t hostNanoseconds = 0; ///< The monotonic time of `position`.
    bool followsGap = false;           ///< The clock skipped, or another device became the clock.

    /// One buffer of `frames` samples for each channel of the settings; null while that channel is not linked.
    std::span<const float* const> inputs;
    std::span<float* const> outputs; ///< Silent on entry.
};

/// A full-duplex node of ours, linked straight to device channels: no volume, dither or resampling on our side.
/// The links of a device that was unplugged are made again when it returns.
class AudioStream {
public:
    struct Settings {
        std::string name = "ZOLVANE";
        std::vector<DeviceChannel> inputs;
        std::vector<DeviceChannel> outputs;
        /// Forced on the linked devices while the stream lives; 0 takes what they run with.
        std::uint32_t sampleRate = 0;
        std::uint32_t bufferFrames = 0;
    };

    struct Format {
        std::uint32_t sampleRate = 0;
        std::uint32_t bufferFrames = 0;
    };

    /// Runs on the real-time thread: it must not lock, allocate or log.
    using Processor = std::function<void(const AudioCycle&)>;

    /// Returns once every channel is linked and cycles run. Null, with errno set, when the daemon cannot be reached,
    /// a channel does not exist (ENODEV) or no cycle comes (ETIMEDOUT).
    [[nodiscard]] static std::unique_ptr<AudioStream> start(Settings settings, Processor processor);

    /// After it returns the processor is not running.
    ~AudioStream();

    /// What the latest cycle really ran with.
    [[nodiscard]] Format format() const;

    /// False once the daemon has gone; the stream does not come back with a new one.
    [[nodiscard]] bool connected() const;

private:
    class Node;
    explicit AudioStream(std::unique_ptr<Node> node);

    std::unique_ptr<Node> node_;
};

} // namespace zv::os
