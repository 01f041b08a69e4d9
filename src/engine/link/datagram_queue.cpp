#include "engine/link/datagram_queue.h"

#include "engine/util/format.h"

#include <algorithm>

namespace zv {
namespace {

using Slot = zv_dgq::Slot;

constexpr double kTakeLifeSeconds = 10;
constexpr double kDefaultLifeSeconds = 1;
constexpr unsigned kMaxMinusTransmissions = 3;

/// The receiver's delay before it acknowledges, and a little.
constexpr double kAckDelayAllowanceMs = 55;
constexpr double kExpirySlackMs = 50;
constexpr double kReorderTimeFactor = 1.125;
constexpr int kReorderAllowance = 3;

constexpr double kMinStallMs = 250;
constexpr double kProbeIntervalMs = 100;
constexpr double kBandwidthHoldSeconds = 10;
constexpr double kBandwidthHoldAfterStallSeconds = 2;
constexpr double kCatchUpShare = 0.3;
constexpr double kMaxCredit = 4;

std::size_t indexOf(std::uint32_t sequence) {
    return sequence % zv_dgq::kSlots;
}

bool fitsOneDatagram(ByteView payload) {
    return !payload.empty() && payload.size() <= kMaxQueuePayloadBytes;
}

/// False, and a debug build stops, when the lost hook calls back into its queue.
bool outsideLostHook(const zv_dgq& queue) {
    return ZV_EXPECT(!queue.inLostHook, "the lost hook of a datagram queue must not call the queue");
}

int malformed(zv_dgq& queue) {
    ++queue.counters.malformed;
    return -1;
}

// Slots

void release(zv_dgq& queue, Slot& slot) {
    if (isLive(slot.trafficClass) && !slot.awaitsRetransmission) --queue.inFlight;
    slot.inUse = false;
}

ByteView plainCopyOf(const zv_dgq& queue, const Slot& slot) {
    return queue.plainCopies.empty() ? ByteView{} : queue.plainCopies[indexOf(slot.sequence)].view();
}

void lose(zv_dgq& queue, Slot& slot, Ticks now) {
    release(queue, slot);
    const ByteView plain = plainCopyOf(queue, slot);
    const ByteView payload = plain.empty() ? queue.payloads[indexOf(slot.sequence)].view() : plain;
    if (payload.empty()) return; // A probe.
    ++queue.counters.lost;
    if (!queue.onLost) return;
    queue.inLostHook = true;
    queue.onLost(slot.trafficClass, payload, now);
    queue.inLostHook = false;
}

void loseAsLate(zv_dgq& queue, Slot& slot, Ticks now) {
    ++queue.counters.late;
    lose(queue, slot, now);
}

/// Gives a transmission the next sequence number and that number's slot.
Slot& occupy(zv_dgq& queue, Slot transmission, ByteView payload, ByteView plain, Ticks now) {
    const std::size_t index = indexOf(queue.nextSequence);
    if (queue.slots[index].inUse) lose(queue, queue.slots[index], now);
    queue.payloads[index].assign(payload);
    if (!queue.plainCopies.empty()) queue.plainCopies[index].assign(plain);

    transmission.inUse = true;
    transmission.awaitsRetransmission = false;
    transmission.sequence = queue.nextSequence++;
    ++queue.sequencesTaken;
    transmission.sentAt = now;
    transmission.acknowledgedBefore = queue.counters.acknowledged;
    transmission.lastDataAckBefore = queue.lastDataAck;
    return queue.slots[index] = transmission;
}

std::size_t put(zv_dgq& queue, const Slot& transmission, ByteView payload, ByteView plain, Ticks now, ByteSpan out) {
    if (!outsideLostHook(queue)) return 0;
    Slot& slot = occupy(queue, transmission, payload, plain, now);
    ++queue.counters.put;
    ++queue.pacing.interval.put;
    if (isLive(slot.trafficClass)) {
        ++queue.inFlight;
        if (queue.firstUnacknowledged == 0) queue.firstUnacknowledged = now;
        queue.now = now;
        slot.appLimited = paceLiveSend(queue.pacing, kQueueDataHeadBytes + payload.size(), now);
        if (slot.appLimited) ++queue.counters.appLimited;
    }
    return ByteWriter(out).u8(kQueueData).u32(slot.sequence).u32(slot.id).bytes(payload).size();
}

Slot firstTransmission(const zv_dgq& queue, TrafficClass trafficClass, Ticks deadline, Ticks now) {
    Slot slot{.trafficClass = trafficClass, .id = queue.nextSequence};
    slot.expiry = now + ticksFromSeconds(trafficClass == kClassTake ? kTakeLifeSeconds : kDefaultLifeSeconds);
    if (trafficClass == kClassTake && queue.pacing.on) slot.liveDeadline = deadline;
    if (trafficClass == kClassMinus && deadline != 0) slot.deadline = slot.expiry = deadline;
    return slot;
}

std::size_t writeProbe(zv_dgq& queue, Ticks now, ByteSpan out) {
    const Slot& slot = occupy(queue, firstTransmission(queue, kClassService, 0, now), {}, {}, now);
    return ByteWriter(out).u8(kQueueProbe).u32(slot.sequence).u32(slot.sequence).size();
}

// Noticing stalls and losses

struct LossLimits {
    Ticks timeout;
    Ticks reorder; ///< How long a datagram that one or two others have overtaken may still arrive.
    Ticks slack;   ///< How long after its expiry its acknowledgement may.
};

LossLimits lossLimits(const zv_dgq& queue) {
    const RoundTrip& rtt = queue.rtt;
    return {ticksFromMs(rtt.srtt + std::max(4 * rtt.rttvar, 1.0) + kAckDelayAllowanceMs),
            ticksFromMs(std::max(std::max(rtt.srtt, queue.lastRttMs) * kReorderTimeFactor, 1.0)),
            ticksFromMs(kExpirySlackMs + 2 * rtt.srtt + 4 * rtt.rttvar)};
}

void noticeStall(zv_dgq& queue, Ticks timeout, Ticks now) {
    if (queue.stalled || queue.firstUnacknowledged == 0) return;
    if (now <= queue.firstUnacknowledged + std::max(timeout, ticksFromMs(kMinStallMs))) return;
    queue.stalled = true;
    queue.afterStall = false;
    queue.stallStart = now;
    queue.lastProbe = 0;
    queue.pacing.bwAtStall = queue.pacing.bw;
    queue.pacing.bwHeldUntil = now + ticksFromSeconds(kBandwidthHoldSeconds);
    ++queue.counters.stalls;
}

void endStall(zv_dgq& queue, Ticks now) {
    queue.counters.stallMs += ticksToMs(ticksSince(queue.stallStart, now));
    queue.pacing.bwHeldUntil =
        std::min(queue.pacing.bwHeldUntil, now + ticksFromSeconds(kBandwidthHoldAfterStallSeconds));
    queue.stalled = false;
    queue.afterStall = true;
    queue.credit = 1;
    queue.creditAt = now;
}

bool isLost(const zv_dgq& queue, const Slot& slot, const LossLimits& limits, Ticks now) {
    const int behind = queue.highestAcknowledged ? sequenceDistance(*queue.highestAcknowledged, slot.sequence) : 0;
    if (behind >= kReorderAllowance || now > slot.expiry + limits.slack) return true;
    return behind > 0 ? now > slot.sentAt + limits.reorder
                      : now > std::max(slot.sentAt, queue.lastAck) + limits.timeout;
}

Ticks arrivalIfSent(const zv_dgq& queue, Ticks now) {
    return now + ticksFromMs(queue.rtt.srtt / 2);
}

bool isWorthRetransmitting(const zv_dgq& queue, const Slot& slot, const LossLimits& limits, Ticks now) {
    if (now > slot.expiry + limits.slack || queue.retransmissions.size() >= zv_dgq::kSlots) return false;
    if (slot.deadline != 0) return arrivalIfSent(queue, now) < slot.deadline;
    return slot.trafficClass == kClassTake ? now < slot.expiry : slot.transmission < kMaxMinusTransmissions;
}

void handleLoss(zv_dgq& queue, Slot& slot, const LossLimits& limits, Ticks now) {
    if (!isLive(slot.trafficClass)) return lose(queue, slot, now);
    if (!isWorthRetransmitting(queue, slot, limits, now)) return loseAsLate(queue, slot, now);
    --queue.inFlight;
    slot.awaitsRetransmission = true;
    queue.retransmissions.push_back(slot.sequence);
}

// Retransmitting

void earnCredit(zv_dgq& queue, Ticks now) {
    double pathRate = std::max(queue.pacing.bw, kMinDatagramRate);
    if (queue.pacing.rate > 0) pathRate = std::min(pathRate, queue.pacing.rate);
    const double earned = kCatchUpShare * pathRate * ticksToSeconds(ticksSince(queue.creditAt, now));
    queue.credit = std::min(queue.credit + earned, kMaxCredit);
    queue.creditAt = now;
}

/// Removes entries that were acknowledged after all, and gives up those that would arrive too late.
void pruneRetransmissions(zv_dgq& queue, Ticks now) {
    const Ticks arrival = arrivalIfSent(queue, now);
    std::erase_if(queue.retransmissions, [&](std::uint32_t sequence) {
        Slot& slot = queue.slots[indexOf(sequence)];
        if (!slot.inUse || slot.sequence != sequence || !slot.awaitsRetransmission) return true;
        const bool late = hasPassed(slot.deadline, arrival) || hasPassed(slot.liveDeadline, arrival);
        if (late) loseAsLate(queue, slot, now);
        return late;
    });
}

std::size_t retransmit(zv_dgq& queue, Slot& old, Ticks now, ByteSpan out) {
    // The new sequence number may fall on the old one's slot.
    Slot again = old;
    const zv_dgq::Copy payload = queue.payloads[indexOf(old.sequence)];
    zv_dgq::Copy plain;
    plain.assign(plainCopyOf(queue, old));
    release(queue, old);

    ++again.transmission;
    ++queue.counters.retransmitted;
    return put(queue, again, payload.view(), plain.view(), now, out);
}

// Acknowledgements

void sampleRoundTrip(zv_dgq& queue, const Slot& slot, Ticks now) {
    if (slot.transmission > 1 || slot.awaitsRetransmission) return;
    queue.lastRttMs = ticksToMs(ticksSince(slot.sentAt, now));
    queue.rtt.add(queue.lastRttMs);
    queue.pacing.minRttCurrent = std::min(queue.pacing.minRttCurrent, queue.lastRttMs);
}

void sampleDeliveryRate(zv_dgq& queue, const Slot& newest, Ticks now) {
    const Ticks elapsed = ticksSince(newest.lastDataAckBefore, now);
    if (queue.pacing.on && ticksToMs(elapsed) > 1) {
        const auto delivered = static_cast<double>(queue.counters.acknowledged - newest.acknowledgedBefore);
        double& best = queue.pacing.interval.bestDeliveryRate;
        best = std::max(best, delivered / ticksToSeconds(elapsed));
    }
    queue.lastDataAck = now;
}

/// Every number counts: one half a wrap ahead of the newest is as unsent as one just ahead of it.
bool wasSent(const zv_dgq& queue, std::uint32_t sequence) {
    const std::uint32_t behindNewest = queue.nextSequence - 1 - sequence;
    return behindNewest < queue.sequencesTaken;
}

int ack_apply(zv_dgq& queue, ByteReader fields, std::uint64_t& counter, Ticks now) {
    if (!outsideLostHook(queue)) return -1;
    const std::uint32_t highest = fields.u32();
    const ByteView map = fields.rest();
    if (!wasSent(queue, highest)) return malformed(queue);
    ++counter;
    bw_tick(queue, now);

    const Slot* newestLive = nullptr;
    for (std::uint32_t age = 0; age < 8 * map.size(); ++age) {
        Slot& slot = queue.slots[indexOf(highest - age)];
        if ((map[age / 8] >> age % 8 & 1) == 0 || !slot.inUse || slot.sequence != highest - age) continue;
        if (age == 0) sampleRoundTrip(queue, slot, now);
        if (!newestLive && isLive(slot.trafficClass)) newestLive = &slot;
        if (slot.appLimited) ++queue.pacing.interval.acknowledgedAppLimited;
        ++queue.pacing.interval.acknowledged;
        ++queue.counters.acknowledged;
        release(queue, slot);
    }
    if (newestLive) sampleDeliveryRate(queue, *newestLive, now);

    if (!queue.highestAcknowledged || sequenceDistance(highest, *queue.highestAcknowledged) > 0) {
        queue.highestAcknowledged = highest;
    }
    queue.lastAck = now;
    queue.firstUnacknowledged = 0;
    if (queue.stalled) endStall(queue, now);
    return 0;
}

std::string reductionText(const RateCeiling& ceiling, Ticks now) {
    constexpr std::array kReasons{"нет", "своя очередь", "своя очередь + потери", "чужая очередь"};
    const char* reason = kReasons[static_cast<std::size_t>(ceiling.reason())];
    if (ceiling.changedAt() == 0) return reason;
    return formatted("%s %.1f с назад", reason, ticksToSeconds(ticksSince(ceiling.changedAt(), now)));
}

} // namespace

void zv_dgq_init(zv_dgq& queue, zv_dgq::LostHook on_lost) {
    queue = {.onLost = std::move(on_lost)};
    queue.slots.resize(zv_dgq::kSlots);
    queue.payloads.resize(zv_dgq::kSlots);
    queue.retransmissions.reserve(zv_dgq::kSlots);
}

void zv_dgq_free(zv_dgq& queue) {
    if (!outsideLostHook(queue)) return;
    queue = {};
}

void zv_dgq_pace(zv_dgq& queue, bool on) {
    queue.pacing.on = on;
    if (!on) queue.pacing.rate = 0;
    rl_clamp(queue);
}

void zv_dgq_relay_cap(zv_dgq& queue, double bytes_per_second, double overhead_bytes) {
    queue.pacing.relayCapBytes = std::max(bytes_per_second, 0.0);
    queue.pacing.overheadBytes = std::max(overhead_bytes, 0.0);
    if (queue.pacing.averageBytes <= 0) queue.pacing.averageBytes = kMaxQueueMessageBytes;
    rl_clamp(queue);
}

void zv_dgq_plain_on(zv_dgq& queue) {
    queue.plainCopies.resize(zv_dgq::kSlots);
}

bool zv_dgq_room(zv_dgq& queue, TrafficClass trafficClass) {
    if (!isLive(trafficClass)) return true;
    DatagramPacing& pacing = queue.pacing;
    if (trafficClass == kClassTake && queue.stalled && !pacing.on) {
        ++queue.counters.windowRefusals;
        return false;
    }
    if (queue.inFlight >= pacing.window) {
        ++queue.counters.windowRefusals;
    } else if (pacing.rate > 0 && queue.now < pacing.nextSend) {
        ++queue.counters.pacingRefusals;
        pacing.interval.refusedByPacing = true;
    } else {
        return true;
    }
    pacing.refused = true;
    return false;
}

bool zv_dgq_spare(zv_dgq& queue, Ticks now, std::size_t bytes) {
    DatagramPacing& pacing = queue.pacing;
    if (queue.inFlight >= pacing.window) return false;
    if (!pacing.on) return true;
    if (queue.stalled || pacing.spareCeilingBytes <= 0 || now < pacing.nextSpare) return false;
    sp_step(pacing, kQueueDataHeadBytes + bytes, now);
    ++queue.counters.spareGrants;
    return true;
}

std::size_t zv_dgq_send(zv_dgq& queue, TrafficClass trafficClass, ByteView payload, Ticks deadline, Ticks now,
                        ByteSpan out) {
    if (!fitsOneDatagram(payload)) return 0;
    return put(queue, firstTransmission(queue, trafficClass, deadline, now), payload, {}, now, out);
}

std::size_t zv_dgq_send_sealed(zv_dgq& queue, TrafficClass trafficClass, ByteView sealed, ByteView plain,
                               Ticks deadline, Ticks now, ByteSpan out) {
    if (!fitsOneDatagram(sealed) || !fitsOneDatagram(plain)) return 0;
    zv_dgq_plain_on(queue);
    return put(queue, firstTransmission(queue, trafficClass, deadline, now), sealed, plain, now, out);
}

void zv_dgq_poll(zv_dgq& queue, Ticks now) {
    if (!outsideLostHook(queue)) return;
    queue.now = now;
    bw_tick(queue, now);
    const LossLimits limits = lossLimits(queue);
    noticeStall(queue, limits.timeout, now);
    // Oldest first, so that retransmissions keep their order where the ring wraps. Only a number's own slot
    // is taken, and only when the number is, so the slots of numbers before the first one in use stay free.
    const std::uint64_t ringStart =
        queue.sequencesTaken - std::min<std::uint64_t>(queue.sequencesTaken, zv_dgq::kSlots);
    std::uint64_t firstInUse = queue.sequencesTaken;
    for (std::uint64_t taken = std::max(queue.takenBeforeAnyInUse, ringStart); taken < queue.sequencesTaken; ++taken) {
        Slot& slot =
            queue.slots[indexOf(queue.nextSequence - static_cast<std::uint32_t>(queue.sequencesTaken - taken))];
        if (slot.inUse && !slot.awaitsRetransmission && isLost(queue, slot, limits, now)) {
            handleLoss(queue, slot, limits, now);
        }
        if (slot.inUse && firstInUse == queue.sequencesTaken) firstInUse = taken;
    }
    queue.takenBeforeAnyInUse = firstInUse;
}

std::size_t zv_dgq_retx(zv_dgq& queue, Ticks now, ByteSpan out) {
    if (!outsideLostHook(queue)) return 0;
    queue.now = now;
    if (queue.afterStall) earnCredit(queue, now);
    pruneRetransmissions(queue, now);
    if (queue.stalled) return 0;
    std::vector<std::uint32_t>& list = queue.retransmissions;
    if (list.empty()) {
        queue.afterStall = false;
        return 0;
    }

    const auto isRationed = [&queue](std::uint32_t sequence) {
        return queue.afterStall && queue.slots[indexOf(sequence)].trafficClass == kClassTake;
    };
    auto next = std::ranges::find_if_not(list, isRationed);
    const bool needsCredit = next == list.end();
    if (needsCredit && queue.credit < 1) {
        ++queue.counters.creditWaits;
        return 0;
    }
    if (needsCredit) next = list.begin();

    Slot& slot = queue.slots[indexOf(*next)];
    if (!zv_dgq_room(queue, slot.trafficClass)) return 0;
    list.erase(next);
    if (needsCredit) queue.credit -= 1;
    return retransmit(queue, slot, now, out);
}

TrafficClass zv_dgq_last_class(const zv_dgq& queue) {
    return queue.slots[indexOf(queue.nextSequence - 1)].trafficClass;
}

std::size_t zv_dgq_probe(zv_dgq& queue, Ticks now, ByteSpan out) {
    const Ticks interval = ticksFromMs(kProbeIntervalMs);
    const bool probedBefore = queue.lastProbe != 0;
    if (!queue.stalled || (probedBefore && now < queue.lastProbe + interval)) return 0;
    const bool onSchedule = probedBefore && now < queue.lastProbe + 2 * interval;
    queue.lastProbe = onSchedule ? queue.lastProbe + interval : now;
    ++queue.counters.probes;
    return writeProbe(queue, now, out);
}

std::size_t zv_dgq_ping(zv_dgq& queue, Ticks now, ByteSpan out) {
    ++queue.counters.pings;
    return writeProbe(queue, now, out);
}

int zv_dgq_on_ack(zv_dgq& queue, ByteView message, Ticks now) {
    ByteReader fields(message);
    if (message.size() != kQueueAckBytes || fields.u8() != kQueueAck) return malformed(queue);
    return ack_apply(queue, fields, queue.counters.acksReceived, now);
}

int zv_dgq_on_ack_ride(zv_dgq& queue, ByteView ride, Ticks now) {
    if (ride.size() != kQueueRideBytes) return malformed(queue);
    return ack_apply(queue, ByteReader(ride), queue.counters.ridesReceived, now);
}

void zv_dgq_on_owd_q(zv_dgq& queue, std::uint16_t report, Ticks now) {
    if (report == kNoDelayReport) return;
    const RateCeiling::Sender sender{.paced = queue.pacing.on,
                                     .stalled = queue.stalled,
                                     .rate = queue.pacing.rate,
                                     .demand = queue.pacing.demand,
                                     .srttMs = queue.rtt.srtt,
                                     .losses = queue.counters.lost + queue.counters.retransmitted};
    queue.ceiling.takeReport(report, sender, now);
}

unsigned zv_dgq_flush_lost(zv_dgq& queue, Ticks now) {
    if (!outsideLostHook(queue)) return 0;
    unsigned reported = 0;
    for (Slot& slot : queue.slots) {
        if (slot.inUse && isLive(slot.trafficClass)) {
            lose(queue, slot, now);
            ++reported;
        }
        slot.inUse = false;
    }
    queue.retransmissions.clear();
    if (queue.stalled) queue.pacing.bwHeldUntil = 0;
    queue.stalled = queue.afterStall = false;
    queue.firstUnacknowledged = 0;
    return reported;
}

std::size_t zv_dgq_unacked(const zv_dgq& queue) {
    std::size_t bytes = 0;
    for (const Slot& slot : queue.slots) {
        if (slot.inUse) bytes += queue.payloads[indexOf(slot.sequence)].length;
    }
    return bytes;
}

int zv_dgq_on_data(zv_dgq& queue, ByteView message, Ticks now, ByteView& payload) {
    ByteReader fields(message);
    if (message.size() <= kQueueDataHeadBytes || fields.u8() != kQueueData) return malformed(queue);
    const std::uint32_t sequence = fields.u32();
    const std::uint32_t id = fields.u32();
    payload = fields.rest();
    return queue.receiver.takeData(sequence, id, now) ? 1 : 0;
}

int zv_dgq_on_probe(zv_dgq& queue, ByteView message, Ticks now) {
    ByteReader fields(message);
    if (message.size() != kQueueProbeBytes || fields.u8() != kQueueProbe) return malformed(queue);
    queue.receiver.takeProbe(fields.u32(), now);
    return 0;
}

std::size_t zv_dgq_ack(zv_dgq& queue, Ticks now, ByteSpan out) {
    return queue.receiver.writeAck(now, out);
}

std::size_t zv_dgq_ack_ride(zv_dgq& queue, Ticks now, ByteSpan out) {
    return queue.receiver.writeRide(now, out);
}

std::uint32_t zv_dgq_ts(Ticks now) {
    return static_cast<std::uint32_t>(ticksToMicroseconds(now) / 1000);
}

void zv_dgq_owd_rx(zv_dgq& queue, std::uint32_t stamp, Ticks now) {
    queue.receiver.takeDelay(zv_dgq_ts(now) - stamp, now);
}

std::uint16_t zv_dgq_owd_q(zv_dgq& queue) {
    return queue.receiver.takeDelayReport();
}

std::string zv_dgq_line(const zv_dgq& queue, Ticks now) {
    const DatagramPacing& pacing = queue.pacing;
    const char* recovery = queue.afterStall ? ", после застоя" : "";
    return formatted("темп %.0f дг/с, спрос %.0f, bw %.0f, окно %u / в полёте %u, потолок %.0f (снижение: %s), "
                     "srtt %.0f / min_rtt %.0f мс, очередь %.0f мс, предел релея %.0f%s",
                     pacing.rate, pacing.demand, pacing.bw, pacing.window, queue.inFlight, queue.ceiling.value(),
                     reductionText(queue.ceiling, now).c_str(), queue.rtt.srtt, zv_dgq_min_rtt(queue),
                     static_cast<double>(queue.ceiling.lastReportMs()), pacing.relayRate,
                     queue.stalled ? ", ЗАСТОЙ" : recovery);
}

double zv_dgq_min_rtt(const zv_dgq& queue) {
    return queue.pacing.minRtt == DatagramPacing::kNoRtt ? -1 : queue.pacing.minRtt;
}

} // namespace zv
