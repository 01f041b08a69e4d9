#pragma once

#include "engine/util/bytes.h"
#include "engine/util/clock.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <optional>

namespace zv {

/// The receiving half of the datagram queue: what has arrived, what is a duplicate, when an
/// acknowledgement is due, and how long datagrams queue on their way here.
class DatagramReceiver {
public:
    struct Counters {
        std::uint64_t delivered = 0, duplicates = 0, tooOldToCheck = 0;
        std::uint64_t acksSent = 0, ridesSent = 0, gapAcks = 0, delaySamples = 0;
    };

    DatagramReceiver() { delayMinima_.fill(kUnmeasured); }

    /// False for a duplicate.
    bool takeData(std::uint32_t sequence, std::uint32_t id, Ticks now);
    void takeProbe(std::uint32_t sequence, Ticks now);

    /// Each writes its message and answers the length, or 0 when none is due. A ride costs no
    /// datagram, so it goes as soon as there is anything to acknowledge.
    std::size_t writeAck(Ticks now, ByteSpan out);
    std::size_t writeRide(Ticks now, ByteSpan out);

    /// Takes a one-way delay, which includes the unknown offset between the two clocks.
    void takeDelay(std::uint32_t delayMs, Ticks now);

    /// The smallest queueing delay since the last report, in milliseconds, or kNoDelayReport.
    std::uint16_t takeDelayReport();

    [[nodiscard]] const Counters& counters() const { return counters_; }

private:
    enum class Urgency { none, gap, probe };
    static constexpr double kUnmeasured = std::numeric_limits<double>::infinity();

    void mark(std::uint32_t sequence, Ticks now);
    [[nodiscard]] bool revealsGap(std::size_t advance) const;
    bool markId(std::uint32_t id);
    [[nodiscard]] bool isAckDue(Ticks now) const;
    void noteAckSent(Ticks now);
    std::size_t writeMap(ByteWriter& out, std::size_t bytes) const;

    std::optional<std::uint32_t> firstSequence_;
    std::uint32_t highestSequence_ = 0;
    std::bitset<256> sequences_; ///< Bit k stands for the highest minus k.
    std::optional<std::uint32_t> highestId_;
    std::bitset<4096> ids_;

    bool ackPending_ = false;
    Urgency urgency_ = Urgency::none;
    int arrivals_ = 0;
    int repeats_ = 0; ///< Acknowledgements get lost too, so the last one is repeated.
    Ticks firstArrival_ = 0;
    Ticks lastAck_ = 0;

    std::optional<std::uint32_t> delayOffset_;
    std::array<double, 30> delayMinima_; ///< One for each ten seconds; their minimum is the empty path.
    std::size_t delayWindow_ = 0;
    Ticks delayWindowStart_ = 0;
    double smallestQueueMs_ = kUnmeasured;

    Counters counters_;
};

} // namespace zv
