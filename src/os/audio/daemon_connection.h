#pragma once

#include "os/audio/graph_model.h"
#include "os/audio/registry_mirror.h"

#include <pipewire/pipewire.h>

#include <functional>
#include <optional>

namespace zv::os::pipewire {

/// One connection to the PipeWire daemon, with the thread that serves it and a model of the daemon's graph.
/// Lock it, as a mutex, around every other call; its callbacks run with the lock held.
class DaemonConnection {
public:
    enum class Use { watching, streaming };

    /// `onSettled` runs whenever the model has caught up with the daemon, and when the daemon has gone.
    DaemonConnection(Use use, std::function<void()> onSettled);
    /// Call without the lock.
    ~DaemonConnection();
    DaemonConnection(const DaemonConnection&) = delete;
    DaemonConnection& operator=(const DaemonConnection&) = delete;

    void lock();
    void unlock();

    [[nodiscard]] bool started() const { return context_ != nullptr; }
    [[nodiscard]] bool connected() const { return core_ && !lost_; }

    /// Does not wait. Returns 0, also when already connected, or an errno.
    int connect();

    /// Waits until the model holds all that the daemon knew at the time of the call. Not from a callback.
    /// Returns 0 or an errno.
    int catchUp();

    [[nodiscard]] const GraphModel& model() const { return model_; }
    [[nodiscard]] pw_core* core() const { return core_; }
    [[nodiscard]] pw_loop* loop() const { return pw_thread_loop_get_loop(thread_); }

private:
    void disconnect();
    void requestRoundTrip();
    void settle();
    void onDaemonLost();

    std::function<void()> onSettled_;
    pw_thread_loop* thread_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    spa_hook coreListener_{};
    GraphModel model_;
    std::optional<RegistryMirror> mirror_;
    std::optional<int> awaitedRoundTrip_;
    bool lost_ = false;
};

} // namespace zv::os::pipewire
