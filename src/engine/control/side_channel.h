#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

/// Results of queueing a side-channel line.
inline constexpr int kBlobQueued = 0;
inline constexpr int kBlobInvalid = -1;
inline constexpr int kBlobQueueFull = -2;
inline constexpr int kBlobNotLinked = -3;

/// The "blob." lines by which the notebook's pictures travel. Its owner guards it.
class SideChannel {
public:
    struct Counters {
        std::uint64_t links = 0;
        std::uint64_t sent = 0;
        std::uint64_t received = 0;
        std::uint64_t invalid = 0;
        std::uint64_t dropped = 0;
    };

    /// Either change discards the lines that wait to be sent.
    void setLinked(bool linked);

    int queueOutgoing(std::string_view line);
    /// The line to send next, or null; it stays until `markSent`.
    [[nodiscard]] const std::string* nextOutgoing() const;
    void markSent();

    /// Returns like `queueOutgoing`.
    int receive(std::string_view line);
    std::optional<std::string> takeIncoming();

    [[nodiscard]] const Counters& counters() const { return counters_; }

private:
    int enqueue(std::deque<std::string>& queue, std::size_t capacity, std::string_view line);

    bool linked_ = false;
    std::deque<std::string> outgoing_;
    std::deque<std::string> incoming_;
    Counters counters_;
};

} // namespace zv
