#include "engine/link/background_close.h"

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

namespace zv {
namespace {

constexpr double kLingerSeconds = 10;
constexpr int kStepMs = 20;

/// True when the carrier finished within the time.
bool linger(Carrier& carrier, double seconds, const std::stop_token& stop = {}) {
    const Ticks deadline = zv_now() + ticksFromSeconds(seconds);
    bool finished = carrier.closeStep(0);
    while (!finished && zv_now() < deadline && !stop.stop_requested()) finished = carrier.closeStep(kStepMs);
    return finished;
}

struct Lingerer {
    std::atomic<bool> finished = false;
    std::jthread thread;
};

// Threads that still run when the process exits are stopped and joined as the list is destroyed. Made before main,
// it is destroyed after everything made later, the handlers registered with atexit among them: an exit from inside
// the event loop, as when the display goes, runs a handler that stops the engine, whose links close through here.
std::mutex lingerersMutex;
std::list<Lingerer> lingerers;

} // namespace

void finishClose(std::unique_ptr<Carrier> carrier, double wait_s) {
    if (linger(*carrier, wait_s)) return;

    const std::scoped_lock lock(lingerersMutex);
    lingerers.remove_if([](const Lingerer& lingerer) { return lingerer.finished.load(); });
    Lingerer& lingerer = lingerers.emplace_back();
    lingerer.thread = std::jthread([&lingerer, carrier = std::move(carrier)](const std::stop_token& stop) {
        if (!linger(*carrier, kLingerSeconds, stop) && stop.stop_requested()) carrier->closeAtOnce();
        lingerer.finished = true;
    });
}

} // namespace zv
