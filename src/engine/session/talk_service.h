#pragma once

#include "engine/device/talk_path.h"
#include "engine/session/config.h"
#include "engine/session/snapshot.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace zv {

struct zv_perf;

/// The talk path with its thread and its optional microphone. The engine runs on without it when it cannot be made.
class TalkService {
public:
    /// Starts the thread.
    TalkService(const zv_pc_cfg& config, zv_perf& perf);

    /// Once it returns, the callbacks before are not called again. An engine in talk test keeps its own. One call at
    /// a time (the engine's attach lock): two at once could leave the thread waiting for callbacks that are set.
    void setCallbacks(TalkPull pull, TalkPush push);

    /// For the calls that any thread may make; null without a talk path.
    [[nodiscard]] zv_talk* path() const { return path_.get(); }
    void describe(zv_pc_snap& snapshot) const;

    void stop();
    void logSummary() const;

private:
    void openDevice(const zv_pc_cfg& config, zv_perf& perf);
    void run(const std::stop_token& stop);

    zv_log* log_;
    bool testing_;
    TalkTestPair testPair_;
    std::unique_ptr<zv_tkdev> device_;
    zv_talk_ptr path_;
    std::mutex idleMutex_;
    std::condition_variable_any callbacksCame_;
    std::atomic<bool> hasCallbacks_{false}; ///< Set under `idleMutex_`, so that a thread about to wait sees it.
    std::jthread thread_;
};

} // namespace zv
