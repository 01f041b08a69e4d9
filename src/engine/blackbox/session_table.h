#pragma once

#include "engine/util/range_set.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace zv {

/// What names a session in acknowledgements, take marks and resend requests.
struct SessionKey {
    std::uint64_t session = 0;
    std::uint64_t t0 = 0;

    bool operator==(const SessionKey&) const = default;

    /// False for the key that the frames after a session's end carry, and that nobody may ask for.
    [[nodiscard]] bool isSession() const { return session != 0; }
};

/// One anchoring of a session to the card: from `takeStart` on, card frame f carries the tag f - C - deltaB.
struct SessionEntry {
    std::uint64_t takeStart = 0;
    std::int64_t deltaB = 0;
    std::uint64_t session = 0;
    std::uint64_t t0 = 0;
    std::uint32_t cardEpoch = 0;
    std::uint32_t epoch = 0; ///< The producer's epoch.
    std::uint32_t d = 0;     ///< The producer's delay in frames.
    bool hasEpochAndD = true;

    [[nodiscard]] SessionKey key() const { return {session, t0}; }
};

/// Every anchoring of this run, oldest first. The network thread writes, the blackbox thread reads.
/// It has no upper limit: a take that the table did not list could never be resent.
class SessionTable {
public:
    void append(const SessionEntry& entry);

    /// Ends the newest session at the frame that the card captures next, when it runs on this card epoch: from
    /// there on the frames belong to no session. Returns that frame.
    std::optional<std::uint64_t> endNewest(const std::atomic<std::uint64_t>& captureNext, std::uint32_t cardEpoch);

    /// Moves the newest entry after its anchor was refined, or its session found to begin earlier. Does nothing when
    /// it is another session's.
    void reanchorNewest(SessionKey key, std::uint64_t t0, std::uint64_t takeStart, std::int64_t deltaB);

    [[nodiscard]] std::optional<SessionEntry> newest() const;
    [[nodiscard]] bool holds(SessionKey key) const;

    /// Replaces `out` with the entries of one card epoch, in table order.
    void copyCardEpoch(std::uint32_t cardEpoch, std::vector<SessionEntry>& out) const;

    /// Rises with every change.
    [[nodiscard]] std::uint64_t revision() const { return revision_.load(); }

private:
    mutable std::mutex mutex_;
    std::vector<SessionEntry> entries_;
    std::atomic<std::uint64_t> revision_{0};
};

} // namespace zv
