#include "engine/udp/leg_wire.h"

#include "engine/udp/labels.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace zv {
namespace {

constexpr std::uint8_t kVersion = 4;
/// Higher first bytes belong to other protocols that may share a port, such as QUIC.
constexpr std::uint8_t kHighestVersion = 63;
constexpr std::size_t kHeaderBytes = 17;
constexpr std::size_t kOverheadBytes = kHeaderBytes + os::kTagBytes;
constexpr std::uint8_t kRideFlag = 0x80;
constexpr double kPreviousKeysSeconds = 2;

struct Header {
    ByteView bytes;
    ByteView ticketId;
    std::uint64_t counter = 0;
};

/// The labels for sending and for receiving; empty for an unknown role.
std::pair<std::string_view, std::string_view> labelsOf(LegRole role) {
    using namespace leg_labels;
    switch (role) {
    case LegRole::client: return {kClientToRelay, kRelayToClient};
    case LegRole::relay: return {kRelayToClient, kClientToRelay};
    case LegRole::directPerformer: return {kPerformerToProducer, kProducerToPerformer};
    case LegRole::directProducer: return {kProducerToPerformer, kPerformerToProducer};
    }
    return {};
}

bool carriesStamp(LegKind kind) {
    return kind == LegKind::minus || kind == LegKind::take;
}

bool carriesReport(const LegMessage& message) {
    return message.kind == LegKind::ack || !message.ride.empty();
}

bool body_ok(const LegMessage& message) {
    const ByteView body = message.body;
    if (body.empty()) return false;
    const bool noRide = message.ride.empty();
    switch (message.kind) {
    case LegKind::minus:
    case LegKind::take:
    case LegKind::service:
        return (noRide || message.ride.size() == kQueueRideBytes) && body.size() > kQueueDataHeadBytes &&
               body.front() == kQueueData;
    case LegKind::ack: return noRide && body.size() == kQueueAckBytes && body.front() == kQueueAck;
    case LegKind::probe: return noRide && body.size() == kQueueProbeBytes && body.front() == kQueueProbe;
    case LegKind::reserved:
    case LegKind::hello: return noRide;
    }
    return false;
}

/// Empty when the message does not fit.
ByteView writeInner(const LegMessage& message, ByteSpan out) {
    ByteWriter writer(out);
    writer.u8(static_cast<std::uint8_t>(message.kind) | (message.ride.empty() ? 0 : kRideFlag)).bytes(message.ride);
    if (carriesReport(message)) writer.u16(message.report);
    if (carriesStamp(message.kind)) writer.u32(message.stamp.value_or(0));
    return writer.bytes(message.body).written();
}

bool readInner(ByteView plain, LegMessage& message) {
    ByteReader reader(plain);
    const std::uint8_t first = reader.u8();
    message.kind = static_cast<LegKind>(first & ~kRideFlag);
    if ((first & kRideFlag) != 0) message.ride = reader.bytes(kQueueRideBytes);
    if (carriesReport(message)) message.report = reader.u16();
    if (carriesStamp(message.kind)) message.stamp = reader.u32();
    message.body = reader.rest();
    return reader.ok() && body_ok(message);
}

int fail(zv_uw_leg& leg, int error) {
    ++leg.rejected[static_cast<std::size_t>(-error)];
    return error;
}

int openWith(const zv_uw_leg::ReceiveSlot& slot, const Header& header, ByteView sealed, ByteSpan plain) {
    if (!slot.valid || !std::ranges::equal(slot.id, header.ticketId)) return kLegUnknownTicket;
    switch (slot.window.check(header.counter)) {
    case ReplayWindow::Verdict::replayed: return kLegReplay;
    case ReplayWindow::Verdict::tooOld: return kLegTooOld;
    default: return zv_seal_aead_open(slot.key, header.counter, header.bytes, sealed, plain) ? 0 : kLegNotAuthentic;
    }
}

} // namespace

int zv_uw_leg_set(zv_uw_leg& leg, LegRole role, const TicketKey& key, const TicketId& send_id,
                  const TicketId& receive_id, Ticks now) {
    const auto [sendLabel, receiveLabel] = labelsOf(role);
    if (sendLabel.empty()) return kLegBadArguments;

    leg.previous = leg.current;
    leg.previous_expiry = now + ticksFromSeconds(kPreviousKeysSeconds);
    leg.current = {.valid = true, .id = receive_id};
    zv_seal_hkdf(leg_labels::kSalt, key, receiveLabel, leg.current.key);
    zv_seal_hkdf(leg_labels::kSalt, key, sendLabel, leg.send_key);
    leg.send_id = send_id;
    leg.send_counter = 0;
    leg.role = role;
    leg.ready = true;
    return 0;
}

void zv_uw_leg_close(zv_uw_leg& leg) {
    wipeRecord(leg);
}

int zv_uw_seal(zv_uw_leg& leg, const LegMessage& message, ByteSpan out, std::size_t& length) {
    length = 0;
    if (!leg.ready) return kLegNoKeys;
    std::array<std::uint8_t, kMaxLegDatagramBytes - kOverheadBytes> buffer;
    const ByteView inner = body_ok(message) ? writeInner(message, buffer) : ByteView{};
    if (inner.empty()) return kLegBadArguments;
    if (out.size() < kOverheadBytes + inner.size()) return kLegNoRoom;
    if (leg.send_counter == std::numeric_limits<std::uint64_t>::max()) return kLegCounterExhausted;

    ByteWriter datagram(out);
    const ByteView header = datagram.u8(kVersion).bytes(leg.send_id).u64(leg.send_counter).written();
    zv_seal_aead(leg.send_key, leg.send_counter++, header, inner, datagram.reserve(inner.size() + os::kTagBytes));
    length = datagram.size();
    return 0;
}

int zv_uw_open(zv_uw_leg& leg, ByteView datagram, Ticks now, ByteSpan plain, zv_uw_rx& received) {
    received = {};
    if (!leg.current.valid) return kLegNoKeys;
    ByteReader reader(datagram);
    const std::uint8_t version = reader.u8();
    if (datagram.size() <= kOverheadBytes || datagram.size() > kMaxLegDatagramBytes || version > kHighestVersion) {
        return fail(leg, kLegNotLeg);
    }
    if (version != kVersion) return fail(leg, kLegOtherVersion);
    if (plain.size() < datagram.size() - kOverheadBytes) return kLegNoRoom;
    plain = plain.first(datagram.size() - kOverheadBytes);
    if (leg.previous.valid && now >= leg.previous_expiry) wipeRecord(leg.previous);

    const Header header{datagram.first(kHeaderBytes), reader.bytes(sizeof(TicketId)), reader.u64()};
    const ByteView sealed = reader.rest();
    const int byCurrent = openWith(leg.current, header, sealed, plain);
    const int byPrevious = byCurrent == 0 ? kLegUnknownTicket : openWith(leg.previous, header, sealed, plain);
    // The lower code says more: a window's verdict over a bad tag, and that over an unknown ticket.
    if (byCurrent != 0 && byPrevious != 0) return fail(leg, std::min(byCurrent, byPrevious));

    LegMessage message;
    if (!readInner(plain, message)) {
        os::wipe(plain);
        return fail(leg, kLegMalformed);
    }
    received = {message, header.counter, byPrevious == 0};
    (received.by_previous_keys ? leg.previous : leg.current).window.commit(header.counter);
    ++leg.opened;
    if (received.by_previous_keys) ++leg.opened_previous;
    return 0;
}

std::array<std::uint8_t, kLegHelloBytes> legHelloBody(LegHelloType type, std::uint64_t nonce) {
    std::array<std::uint8_t, kLegHelloBytes> body{};
    ByteWriter(body).u8(type).u64(nonce);
    return body;
}

} // namespace zv
