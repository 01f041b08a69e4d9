#pragma once

/// The inventory offers the producer hashes of the unconfirmed takes of finished sessions, so that it can confirm
/// the ones it has. The blackbox thread queues the messages here and the network thread sends them.

#include "engine/wire/recovery_frames.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zv {

/// How far the blackbox thread has come in one walk over the segments.
struct InventoryPass {
    std::size_t segment = 0;
    std::size_t span = 0;
    std::uint64_t nextFrame = 0;

    std::optional<zv_binv_msg> piece;   ///< A hashed piece that waits for a message, as a message of its own.
    std::optional<zv_binv_msg> message; ///< The message being built.
    bool messageReady = false;
    std::uint64_t pieces = 0;
    std::uint64_t frames = 0;
};

struct zv_binv_tx {
    static constexpr std::size_t kCapacity = 8;
    static constexpr double kPassPeriodSeconds = 300;

    std::mutex mutex; ///< Guards the messages and changes of the generation.
    std::deque<zv_binv_msg> messages;
    std::atomic<bool> hasMessages{false}; ///< Set with each change of them, for the sender's look without the lock.
    std::atomic<std::uint32_t> generation{0};

    // Blackbox thread.
    std::uint32_t generationSeen = 0;
    std::uint32_t passNumber = 0;
    double nextPassTime = 0;
    std::optional<InventoryPass> pass;
    std::vector<float> samples;

    std::atomic<std::uint64_t> passesFinished{0};
    std::atomic<std::uint64_t> piecesQueued{0};
    std::atomic<std::uint64_t> framesQueued{0};

    // Written by the sender.
    std::atomic<std::uint64_t> lastSentTime{0}; ///< Host ticks.
    std::atomic<std::uint64_t> messagesSent{0};
};

[[nodiscard]] std::unique_ptr<zv_binv_tx> zv_binv_tx_new();

/// Empties the queue and starts a new generation. A null queue means that the inventory is off.
void zv_binv_tx_reset(zv_binv_tx* queue);

/// Returns 0, or -1 when the queue is full or the generation is over.
int zv_binv_tx_push(zv_binv_tx& queue, std::uint32_t generation, const zv_binv_msg& message);

/// A copy of the oldest message, if there is one. The sender drops it once it is sent.
[[nodiscard]] std::optional<zv_binv_msg> zv_binv_tx_peek(zv_binv_tx& queue);
void zv_binv_tx_drop(zv_binv_tx& queue);

} // namespace zv
