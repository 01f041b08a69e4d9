#include "os/audio/audio_stream.h"

#include "os/audio/daemon_connection.h"
#include "os/clock.h"

#include <pipewire/filter.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <utility>

namespace zv::os {
namespace {

using pipewire::DaemonConnection;
using pipewire::PortRecord;

/// A Bluetooth device can take seconds to wake.
constexpr double kStartLimitSeconds = 10;
constexpr double kStartPollSeconds = 0.002;

/// A forced format takes hold a few cycles after the links are made. One that has not by then never will.
constexpr int kSteadyCycles = 2;
constexpr int kCyclesToGiveUpOnFormat = 16;

struct ProxyDestroyer {
    void operator()(pw_proxy* proxy) const { pw_proxy_destroy(proxy); }
};

/// One port of our node and its link.
struct Channel {
    DeviceChannel target;
    AudioDirection direction;
    std::string portName;
    void* port = nullptr;
    std::unique_ptr<pw_proxy, ProxyDestroyer> link;
    std::uint64_t linkedArrival = 0; ///< Of the device port that `link` was made for.
};

pw_properties* nodeProperties(const AudioStream::Settings& settings) {
    pw_properties* properties =
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Duplex", PW_KEY_MEDIA_ROLE, "DSP",
                          PW_KEY_NODE_NAME, settings.name.c_str(), PW_KEY_NODE_AUTOCONNECT, "false", nullptr);
    if (settings.sampleRate != 0) pw_properties_setf(properties, PW_KEY_NODE_FORCE_RATE, "%u", settings.sampleRate);
    if (settings.bufferFrames != 0)
        pw_properties_setf(properties, PW_KEY_NODE_FORCE_QUANTUM, "%u", settings.bufferFrames);
    return properties;
}

} // namespace

class AudioStream::Node {
public:
    Node(Settings settings, Processor processor)
        : settings_(std::move(settings)),
          processor_(std::move(processor)),
          inputBuffers_(settings_.inputs.size()),
          outputBuffers_(settings_.outputs.size()) {}

    ~Node() {
        const std::lock_guard lock(connection_);
        if (filter_) pw_filter_destroy(std::exchange(filter_, nullptr));
        channels_.clear();
    }

    /// Both return 0 or an errno.
    int join() {
        const std::lock_guard lock(connection_);
        if (const int error = connection_.connect()) return error;
        if (const int error = connection_.catchUp()) return error;

        // Outputs first. Where a device loops back, the link made last closes the loop and is the one delayed.
        addChannels(settings_.outputs, AudioDirection::output, "out_");
        addChannels(settings_.inputs, AudioDirection::input, "in_");
        const auto exists = [this](const Channel& channel) { return devicePort(channel) != nullptr; };
        if (channels_.empty() || !std::ranges::all_of(channels_, exists)) return ENODEV;
        return createFilter();
    }

    int waitUntilRunning() {
        const double deadline = monotonicSeconds() + kStartLimitSeconds;
        while (!running_.load(std::memory_order_acquire)) {
            if (monotonicSeconds() > deadline) return ETIMEDOUT;
            sleepSeconds(kStartPollSeconds);
            if (!connected()) return EPIPE;
        }
        return 0;
    }

    [[nodiscard]] bool connected() {
        const std::lock_guard lock(connection_);
        return connection_.connected();
    }

    [[nodiscard]] Format format() const { return {sampleRate_.load(), bufferFrames_.load()}; }

private:
    void addChannels(const std::vector<DeviceChannel>& targets, AudioDirection direction, const std::string& prefix) {
        for (std::size_t index = 0; index < targets.size(); ++index) {
            channels_.push_back({targets[index], direction, prefix + std::to_string(index + 1)});
        }
    }

    int createFilter() {
        static constexpr pw_filter_events kEvents{
            .version = PW_VERSION_FILTER_EVENTS,
            .state_changed = [](void* self, pw_filter_state, pw_filter_state,
                                const char*) { static_cast<Node*>(self)->relink(); },
            .process =
                [](void* self, spa_io_position* position) {
                    if (position) static_cast<Node*>(self)->process(position->clock);
                },
        };
        filter_ = pw_filter_new(connection_.core(), settings_.name.c_str(), nodeProperties(settings_));
        if (!filter_) return errno;
        pw_filter_add_listener(filter_, &filterListener_, &kEvents, this);

        for (Channel& channel : channels_) {
            channel.port = pw_filter_add_port(
                filter_, channel.direction == AudioDirection::input ? PW_DIRECTION_INPUT : PW_DIRECTION_OUTPUT,
                PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0,
                pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME,
                                  channel.portName.c_str(), nullptr),
                nullptr, 0);
            if (!channel.port) return errno;
        }
        // Our own latency keeps the daemon from chasing a device's latency round a loop.
        const auto flags = static_cast<pw_filter_flags>(PW_FILTER_FLAG_RT_PROCESS | PW_FILTER_FLAG_CUSTOM_LATENCY);
        return std::max(0, -pw_filter_connect(filter_, flags, nullptr, 0));
    }

    [[nodiscard]] const PortRecord* devicePort(const Channel& channel) const {
        return connection_.model().channelPort(channel.target.uid, channel.direction, channel.target.index);
    }

    [[nodiscard]] const PortRecord* ownPort(const Channel& channel) const {
        return connection_.model().namedPort(pw_filter_get_node_id(filter_), channel.portName);
    }

    /// Makes the links that are missing: all of them once our ports are known, later those of a returning device.
    void relink() {
        const auto isAnnounced = [this](const Channel& channel) { return ownPort(channel) != nullptr; };
        if (!filter_ || !std::ranges::all_of(channels_, isAnnounced)) return;
        for (Channel& channel : channels_) {
            const PortRecord* target = devicePort(channel);
            if (!target || target->arrival == channel.linkedArrival) continue;
            channel.link.reset();
            channel.link.reset(channel.direction == AudioDirection::input ? makeLink(*target, *ownPort(channel))
                                                                          : makeLink(*ownPort(channel), *target));
            channel.linkedArrival = target->arrival;
        }
    }

    pw_proxy* makeLink(const PortRecord& from, const PortRecord& to) {
        const std::string output = std::to_string(from.id);
        const std::string input = std::to_string(to.id);
        const spa_dict_item items[] = {{PW_KEY_LINK_OUTPUT_PORT, output.c_str()},
                                       {PW_KEY_LINK_INPUT_PORT, input.c_str()}};
        const spa_dict properties{.n_items = std::size(items), .items = items};
        return static_cast<pw_proxy*>(pw_core_create_object(connection_.core(), "link-factory", PW_TYPE_INTERFACE_Link,
                                                            PW_VERSION_LINK, &properties, 0));
    }

    // The rest runs on the real-time thread.

    void process(const spa_io_clock& clock) {
        const AudioCycle cycle{.frames = static_cast<std::uint32_t>(clock.duration),
                               .sampleRate = clock.rate.denom,
                               .position = clock.position,
                               .hostNanoseconds = clock.nsec,
                               .followsGap = clock.position != expectedPosition_,
                               .inputs = inputBuffers_,
                               .outputs = outputBuffers_};
        expectedPosition_ = clock.position + clock.duration;
        const bool allLinked = fetchBuffers(cycle.frames);
        const bool sameRate = sampleRate_.exchange(cycle.sampleRate) == cycle.sampleRate;
        const bool sameSize = bufferFrames_.exchange(cycle.frames) == cycle.frames;

        if (!running_.load(std::memory_order_relaxed)) {
            steadyCycles_ = allLinked && sameRate && sameSize ? steadyCycles_ + 1 : 0;
            if (steadyCycles_ < (isWantedFormat(cycle) ? kSteadyCycles : kCyclesToGiveUpOnFormat)) return;
            running_.store(true, std::memory_order_release);
        }
        processor_(cycle);
    }

    /// False when a channel has no buffer.
    bool fetchBuffers(std::uint32_t frames) {
        bool allLinked = true;
        auto input = inputBuffers_.begin();
        auto output = outputBuffers_.begin();
        for (const Channel& channel : channels_) {
            auto* buffer = static_cast<float*>(pw_filter_get_dsp_buffer(channel.port, frames));
            allLinked = allLinked && buffer;
            if (channel.direction == AudioDirection::input) {
                *input++ = buffer;
            } else {
                *output++ = buffer;
                if (buffer) std::fill_n(buffer, frames, 0.0F);
            }
        }
        return allLinked;
    }

    [[nodiscard]] bool isWantedFormat(const AudioCycle& cycle) const {
        return (settings_.sampleRate == 0 || settings_.sampleRate == cycle.sampleRate) &&
               (settings_.bufferFrames == 0 || settings_.bufferFrames == cycle.frames);
    }

    const Settings settings_;
    const Processor processor_;
    std::vector<Channel> channels_;
    pw_filter* filter_ = nullptr;
    spa_hook filterListener_{};

    std::vector<const float*> inputBuffers_;
    std::vector<float*> outputBuffers_;
    std::uint64_t expectedPosition_ = 0;
    int steadyCycles_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<std::uint32_t> sampleRate_{0};
    std::atomic<std::uint32_t> bufferFrames_{0};

    /// Last, so that its threads have ended before the rest goes.
    DaemonConnection connection_{DaemonConnection::Use::streaming, [this] { relink(); }};
};

std::unique_ptr<AudioStream> AudioStream::start(Settings settings, Processor processor) {
    auto node = std::make_unique<Node>(std::move(settings), std::move(processor));
    int error = node->join();
    if (error == 0) error = node->waitUntilRunning();
    if (error == 0) return std::unique_ptr<AudioStream>(new AudioStream(std::move(node)));
    node.reset();
    errno = error;
    return nullptr;
}

AudioStream::AudioStream(std::unique_ptr<Node> node) : node_(std::move(node)) {}

AudioStream::~AudioStream() = default;

AudioStream::Format AudioStream::format() const {
    return node_->format();
}

bool AudioStream::connected() const {
    return node_->connected();
}

} // namespace zv::os
