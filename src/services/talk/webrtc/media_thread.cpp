#include "services/talk/webrtc/media_thread.h"

#include <rtc_base/physical_socket_server.h>

#include <atomic>
#include <thread>

namespace zv {
namespace {

/// The socket server of one thread, which alone waits in it.
class MediaSocketServer final : public rtc::PhysicalSocketServer {
public:
    bool Wait(webrtc::TimeDelta longest, bool processIo) override {
        waiter_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        ++waits_; // A socket's event is handled inside the wait, and what it posts must end the wait.
        const bool woken = PhysicalSocketServer::Wait(longest, processIo);
        --waits_;
        return woken;
    }

    void WakeUp() override {
        // Only the waiting thread reads `waits_`, which it alone writes.
        if (std::this_thread::get_id() == waiter_.load(std::memory_order_relaxed) && waits_ == 0) return;
        PhysicalSocketServer::WakeUp();
    }

private:
    std::atomic<std::thread::id> waiter_;
    int waits_ = 0;
};

} // namespace

std::unique_ptr<rtc::Thread> makeMediaThread() {
    return std::make_unique<rtc::Thread>(std::make_unique<MediaSocketServer>());
}

} // namespace zv
