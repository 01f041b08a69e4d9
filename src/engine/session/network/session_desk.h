#pragma once

#include "engine/session/config.h"
#include "os/crypto.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zv::network {

/// Where the link goes: the producer itself, or a relay node.
struct Destination {
    std::string address;
    std::string node;
    bool restricted = false;

    bool operator==(const Destination&) const = default;
};

/// The one copy of a room key, wiped when it is given up.
struct RoomKeyWiper {
    void operator()(os::Key* key) const noexcept;
};
using RoomKey = std::unique_ptr<os::Key, RoomKeyWiper>;

/// A session as the network thread takes it over.
struct SessionOrder {
    std::uint32_t generation = 0;
    Destination destination;
    std::optional<std::string> token;
    std::string caPath;
    int transportKind = 0;
    RoomKey roomKey; ///< Null for an unsealed link.
};

/// Where the application leaves sessions and relay moves, and the network thread picks them up.
class SessionDesk {
public:
    explicit SessionDesk(zv_log* log) : log_(log) {}

    // For the application. Each is false when it refuses.

    bool attach(const zv_pc_sess& session);
    bool detach();
    bool requestMove(Destination destination);
    [[nodiscard]] std::uint32_t movesCarriedOut() const { return movesCarriedOut_; }

    // For the network thread.

    /// Each attached session is handed out once, with its generation and its key in one step: were they read
    /// apart, a detach and an attach in between would run the new session without its key.
    [[nodiscard]] std::optional<SessionOrder> takeSession();
    [[nodiscard]] bool isAttached(std::uint32_t generation) const { return attachedGeneration_ == generation; }

    [[nodiscard]] std::optional<Destination> takeMove(std::uint32_t generation);
    void noteMoveCarriedOut() { ++movesCarriedOut_; }

private:
    static constexpr std::uint32_t kDetached = 0;

    [[nodiscard]] bool isAcceptable(const zv_pc_sess& session) const;

    zv_log* log_;
    std::mutex mutex_; ///< The session lock.
    std::uint32_t lastGeneration_ = kDetached;
    std::atomic<std::uint32_t> attachedGeneration_{kDetached};
    std::optional<SessionOrder> pending_;
    std::atomic<bool> hasPending_{false}; ///< Whether `pending_` holds an order; written under the lock.
    std::optional<Destination> relay_;    ///< The current one; nothing for a direct session.
    std::optional<Destination> requestedMove_;
    std::atomic<bool> moveRequested_{false}; ///< Whether `requestedMove_` holds one, for a look without the lock.
    std::atomic<std::uint32_t> movesCarriedOut_{0};
};

} // namespace zv::network
