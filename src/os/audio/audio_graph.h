#pragma once

#include "os/audio/audio_device.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zv::os {

/// The devices of the PipeWire daemon. Any thread; each question waits for the daemon's latest state.
/// Without a daemon there are no devices, and one that starts later is found.
class AudioGraph {
public:
    AudioGraph();
    ~AudioGraph();

    /// False when even the thread that talks to the daemon could not start.
    [[nodiscard]] bool started() const;

    /// 0 while the daemon answers, else the errno of the attempt to reach it.
    [[nodiscard]] int connectionError();

    /// In the order in which they appeared.
    [[nodiscard]] std::vector<AudioDevice> devices();
    [[nodiscard]] std::optional<AudioDevice> device(const std::string& uid);
    [[nodiscard]] std::optional<std::string> defaultUid(AudioDirection direction);

    /// `handler` runs when a device or a channel came or went, or a default changed. It runs on the graph's own
    /// thread, so it must only pass the news on: it may not call the graph. It is not running once it has been
    /// replaced.
    void onDevicesChanged(std::function<void()> handler);

private:
    class Watcher;
    std::unique_ptr<Watcher> watcher_;
};

} // namespace zv::os
