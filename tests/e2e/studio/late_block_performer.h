#pragma once

#include "engine/wire/recovery_frames.h"
#include "standins/link_end/link_end.h"
#include "standins/relay/relay.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace zv::test {

/// A performer that speaks frames alone, through the relay over TCP, on a thread of its own. Once welcomed it sends
/// a block of take that ends at each length of session that `reach` names, in turn: it gives the producer a long
/// session's take at once. It keeps the take marks that the producer sends.
class LateBlockPerformer {
public:
    static constexpr std::uint32_t kBlockFrames = 256;

    explicit LateBlockPerformer(const standin::Relay& relay);

    /// A block that ends this many frames after the session's start.
    void reach(std::uint64_t sessionFrames);
    /// The producer's MARK frames so far, in the order they came.
    [[nodiscard]] std::vector<zv_mark_msg> marks();

private:
    void onFrame(const zv_frame& frame);
    void run(const std::stop_token& stop);
    void sendWaitingBlocks();

    standin::LinkEnd end_;
    bool welcomed_ = false; ///< Set by the pump, on its own thread like the rest.
    std::mutex mutex_;
    std::deque<std::uint64_t> waiting_; ///< Guarded by the mutex: `reach` is called on the test's thread.
    std::vector<zv_mark_msg> marks_;    ///< Guarded by the mutex.
    std::jthread thread_;
};

} // namespace zv::test
