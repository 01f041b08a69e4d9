#include "os/audio/audio_graph.h"

#include "os/audio/daemon_connection.h"

#include <cerrno>
#include <mutex>
#include <tuple>

namespace zv::os {

class AudioGraph::Watcher {
public:
    ~Watcher() { setHandler(nullptr); }

    [[nodiscard]] bool started() const { return connection_.started(); }

    int connectionError() {
        const std::lock_guard lock(connection_);
        return refresh();
    }

    template <typename Question>
    auto ask(Question question) {
        const std::lock_guard lock(connection_);
        refresh();
        return question(connection_.model());
    }

    void setHandler(std::function<void()> handler) {
        const std::lock_guard lock(connection_);
        if (handler && !handler_) refresh();
        handler_ = std::move(handler);
        retryWhileDisconnected();
    }

private:
    /// What the handler is told about when it changes.
    struct Outline {
        std::vector<std::tuple<std::string, int, int>> devices; ///< Each UID with its numbers of inputs and outputs.
        std::optional<std::string> defaultInput;
        std::optional<std::string> defaultOutput;

        bool operator==(const Outline&) const = default;
    };

    int refresh() {
        // A daemon that was restarted a moment ago shows only when the old connection is used.
        if (connection_.connected()) {
            if (const int error = connection_.catchUp(); error != EPIPE) return error;
        }
        const int error = connection_.connect();
        return error != 0 ? error : connection_.catchUp();
    }

    void onSettled() {
        retryWhileDisconnected();
        const pipewire::GraphModel& model = connection_.model();
        Outline outline{.defaultInput = model.defaultUid(AudioDirection::input),
                        .defaultOutput = model.defaultUid(AudioDirection::output)};
        for (const AudioDevice& device : model.devices()) {
            outline.devices.emplace_back(device.uid, device.inputs.channels(), device.outputs.channels());
        }
        if (outline == outline_) return;
        outline_ = std::move(outline);
        if (handler_) handler_();
    }

    /// Without a handler nobody would learn of a new daemon before asking anyway.
    void retryWhileDisconnected() {
        const bool wanted = handler_ && connection_.started() && !connection_.connected();
        if (wanted == (retryTimer_ != nullptr)) return;
        if (!wanted) {
            pw_loop_destroy_source(connection_.loop(), retryTimer_);
            retryTimer_ = nullptr;
            return;
        }
        const auto retry = [](void* self, std::uint64_t) { static_cast<Watcher*>(self)->connection_.connect(); };
        retryTimer_ = pw_loop_add_timer(connection_.loop(), retry, this);
        timespec everySecond{.tv_sec = 1};
        if (retryTimer_) pw_loop_update_timer(connection_.loop(), retryTimer_, &everySecond, &everySecond, false);
    }

    std::function<void()> handler_;
    Outline outline_;
    spa_source* retryTimer_ = nullptr;
    /// Last, so that its thread has ended before the rest goes.
    pipewire::DaemonConnection connection_{pipewire::DaemonConnection::Use::watching, [this] { onSettled(); }};
};

AudioGraph::AudioGraph() : watcher_(std::make_unique<Watcher>()) {}

AudioGraph::~AudioGraph() = default;

bool AudioGraph::started() const {
    return watcher_->started();
}

int AudioGraph::connectionError() {
    return watcher_->connectionError();
}

std::vector<AudioDevice> AudioGraph::devices() {
    return watcher_->ask([](const pipewire::GraphModel& model) { return model.devices(); });
}

std::optional<AudioDevice> AudioGraph::device(const std::string& uid) {
    for (AudioDevice& candidate : devices()) {
        if (candidate.uid == uid) return std::move(candidate);
    }
    return std::nullopt;
}

std::optional<std::string> AudioGraph::defaultUid(AudioDirection direction) {
    return watcher_->ask([direction](const pipewire::GraphModel& model) { return model.defaultUid(direction); });
}

void AudioGraph::onDevicesChanged(std::function<void()> handler) {
    watcher_->setHandler(std::move(handler));
}

} // namespace zv::os
