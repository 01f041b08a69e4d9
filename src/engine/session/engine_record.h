#pragma once

/// The inside of the engine handle, for the files of this module only.

#include "engine/host/peer_services.h"
#include "engine/session/audio/audio_path.h"
#include "engine/session/config.h"
#include "engine/session/core/perf.h"
#include "engine/session/network/session_desk.h"
#include "engine/session/network/snapshot_board.h"
#include "engine/session/recorder.h"
#include "engine/session/talk_service.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace zv {

/// Whatever runs a thread stands below everything that the thread uses, so a start that fails half-way
/// unwinds safely. In a started engine every part is present.
struct zv_pc {
    explicit zv_pc(const zv_pc_cfg& startConfig);

    /// Without the session's settings: those are the desk's.
    const zv_pc_cfg config;
    network::SessionDesk desk;
    network::SnapshotBoard board;
    /// Makes an attach or a detach and its change of talk callbacks one step.
    std::mutex attachMutex;
    /// A drill: while it is set, the engine behaves as if it were denied the local network.
    std::atomic<bool> lanDenied{config.test_lan_deny};

    std::unique_ptr<zv_perf> perf;
    audio::AudioPath audio;
    std::optional<Recorder> recorder;
    std::optional<TalkService> talk;
    zv_aw_watch_ptr peerServices;

    std::atomic<bool> networkEnded{false};
    std::jthread networkThread;
};

} // namespace zv
