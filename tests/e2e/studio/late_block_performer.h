#pragma once

#include "standins/link_end/link_end.h"
#include "standins/relay/relay.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace zv::test {

/// A performer that speaks frames alone, through the relay over TCP, on a thread of its own. Once welcomed it sends
/// a block of take that ends at each length of session that `reach` names, in turn: it gives the producer a long
/// session's take at once.
class LateBlockPerformer {
public:
    static constexpr std::uint32_t kBlockFrames = 256;

    explicit LateBlockPerformer(const standin::Relay& relay);

    /// A block that ends this many frames after the session's start.
    void reach(std::uint64_t sessionFrames);

private:
    void run(const std::stop_token& stop);
    void sendWaitingBlocks();

    standin::LinkEnd end_;
    bool welcomed_ = false; ///< Set by the pump, on its own thread like the rest.
    std::mutex mutex_;
    std::deque<std::uint64_t> waiting_; ///< Guarded by the mutex: `reach` is called on the test's thread.
    std::jthread thread_;
};

} // namespace zv::test
