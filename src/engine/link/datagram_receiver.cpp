#include "engine/link/datagram_receiver.h"

#include "engine/link/datagram_messages.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zv {
namespace {

constexpr double kAckDelayMs = 50;
constexpr int kMaxUnacknowledged = 15;
constexpr int kAckRepeats = 2;
/// A datagram overtaken by fewer others than this may only be out of order.
constexpr std::size_t kReorderAllowance = 3;
constexpr double kDelayWindowSeconds = 10;

} // namespace

bool DatagramReceiver::takeData(std::uint32_t sequence, std::uint32_t id, Ticks now) {
    mark(sequence, now);
    ++arrivals_;
    const bool isNew = markId(id);
    ++(isNew ? counters_.delivered : counters_.duplicates);
    return isNew;
}

void DatagramReceiver::takeProbe(std::uint32_t sequence, Ticks now) {
    mark(sequence, now);
    if (urgency_ == Urgency::none) urgency_ = Urgency::probe;
}

void DatagramReceiver::mark(std::uint32_t sequence, Ticks now) {
    if (!firstSequence_) firstSequence_ = highestSequence_ = sequence;
    if (sequenceDistance(sequence, highestSequence_) > 0) {
        const std::size_t advance = sequence - std::exchange(highestSequence_, sequence);
        sequences_ <<= advance;
        if (revealsGap(advance)) urgency_ = Urgency::gap;
    }
    if (const std::size_t age = highestSequence_ - sequence; age < sequences_.size()) sequences_.set(age);

    if (!ackPending_) firstArrival_ = now;
    ackPending_ = true;
    repeats_ = kAckRepeats;
}

bool DatagramReceiver::revealsGap(std::size_t advance) const {
    const std::size_t end = std::min(kReorderAllowance + advance, sequences_.size());
    const std::size_t received = highestSequence_ - *firstSequence_;
    for (std::size_t age = kReorderAllowance; age < end && age <= received; ++age) {
        if (!sequences_[age]) return true;
    }
    return false;
}

bool DatagramReceiver::markId(std::uint32_t id) {
    if (!highestId_) highestId_ = id;
    if (sequenceDistance(id, *highestId_) > 0) ids_ <<= id - std::exchange(*highestId_, id);

    const std::size_t age = *highestId_ - id;
    if (age >= ids_.size()) {
        ++counters_.tooOldToCheck;
        return true;
    }
    const bool seen = ids_[age];
    ids_.set(age);
    return !seen;
}

bool DatagramReceiver::isAckDue(Ticks now) const {
    const Ticks delay = ticksFromMs(kAckDelayMs);
    if (!ackPending_) return repeats_ > 0 && now >= lastAck_ + delay;
    return urgency_ != Urgency::none || arrivals_ > kMaxUnacknowledged || now >= firstArrival_ + delay;
}

void DatagramReceiver::noteAckSent(Ticks now) {
    if (!ackPending_) --repeats_;
    if (urgency_ == Urgency::gap) ++counters_.gapAcks;
    ackPending_ = false;
    arrivals_ = 0;
    urgency_ = Urgency::none;
    lastAck_ = now;
}

std::size_t DatagramReceiver::writeMap(ByteWriter& out, std::size_t bytes) const {
    constexpr decltype(sequences_) kLowByte(0xff);
    out.u32(highestSequence_);
    for (std::size_t byte = 0; byte < bytes; ++byte) {
        out.u8(static_cast<std::uint8_t>((sequences_ >> 8 * byte & kLowByte).to_ulong()));
    }
    return out.size();
}

std::size_t DatagramReceiver::writeAck(Ticks now, ByteSpan out) {
    if (!isAckDue(now)) return 0;
    noteAckSent(now);
    ++counters_.acksSent;
    ByteWriter writer(out);
    return writeMap(writer.u8(kQueueAck), sequences_.size() / 8);
}

std::size_t DatagramReceiver::writeRide(Ticks now, ByteSpan out) {
    if (!ackPending_ && !isAckDue(now)) return 0;
    noteAckSent(now);
    ++counters_.ridesSent;
    ByteWriter writer(out);
    return writeMap(writer, sizeof(std::uint64_t));
}

void DatagramReceiver::takeDelay(std::uint32_t delayMs, Ticks now) {
    if (!delayOffset_) {
        delayOffset_ = delayMs;
        delayWindowStart_ = now;
    }
    // A quiet spell passes windows too: one that outlasts the ring leaves nothing of the old path.
    const auto passed =
        static_cast<std::size_t>(ticksToSeconds(ticksSince(delayWindowStart_, now)) / kDelayWindowSeconds);
    for (std::size_t window = 0; window < std::min(passed, delayMinima_.size()); ++window) {
        delayWindow_ = (delayWindow_ + 1) % delayMinima_.size();
        delayMinima_[delayWindow_] = kUnmeasured;
    }
    if (passed > 0) delayWindowStart_ = now;
    const double relativeMs = sequenceDistance(delayMs, *delayOffset_);
    delayMinima_[delayWindow_] = std::min(delayMinima_[delayWindow_], relativeMs);
    smallestQueueMs_ = std::min(smallestQueueMs_, relativeMs - std::ranges::min(delayMinima_));
    ++counters_.delaySamples;
}

std::uint16_t DatagramReceiver::takeDelayReport() {
    const double queueMs = std::exchange(smallestQueueMs_, kUnmeasured);
    if (queueMs == kUnmeasured) return kNoDelayReport;
    return static_cast<std::uint16_t>(std::clamp(std::round(queueMs), 0.0, kNoDelayReport - 1.0));
}

} // namespace zv
