#pragma once

#include <functional>
#include <memory>

namespace zv::os {

enum class DesktopEvent {
    willSleep,
    didWake,
    screenSlept,
    screenWoke,
    sessionResigned, ///< Another user's session took the screen.
    sessionActivated,
};

/// Reports what logind and the screen saver announce. Without a bus it stays silent.
class DesktopWatch {
public:
    /// Runs on the watch's own thread, and must not destroy the watch.
    using Handler = std::function<void(DesktopEvent)>;

    /// Nothing that is announced after this returns is missed.
    explicit DesktopWatch(Handler onEvent);
    /// After it returns the handler is not running.
    ~DesktopWatch();

private:
    class Listener;
    std::unique_ptr<Listener> listener_;
};

} // namespace zv::os
