#include "engine/seal/sealed_session.h"

#include "engine/seal/labels.h"
#include "engine/wire/frame.h"

#include <limits>
#include <optional>

namespace zv {
namespace {

constexpr std::uint64_t kLastCounter = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t kTypeBytes = sizeof(FrameType);
static_assert(kSealOverhead == sizeof(std::uint64_t) + kTypeBytes + os::kTagBytes);

struct Envelope {
    zv_frame frame;
    ByteView header;
    std::uint64_t counter = 0;
    ByteView sealed; ///< The encrypted type and payload, then the tag.
};

std::optional<Envelope> readEnvelope(ByteView bytes) {
    Envelope envelope;
    if (!parseWholeFrame(bytes, envelope.frame)) return std::nullopt;
    if (envelope.frame.type != FrameType::sealed || envelope.frame.payload.size() < kSealOverhead) return std::nullopt;
    ByteReader payload(envelope.frame.payload);
    envelope.header = bytes.first(kFrameHeaderBytes);
    envelope.counter = payload.u64();
    envelope.sealed = payload.rest();
    return envelope;
}

/// Why a channel does not want a counter; 0 when it does.
int counterFault(const zv_seal_sess& session, int channel, std::uint64_t counter) {
    if (channel != kChannelDatagram) {
        const std::uint64_t expected = session.next_receive[channel];
        if (counter == expected) return 0;
        return counter < expected ? kSealReplay : kSealGap;
    }
    switch (session.window.check(counter)) {
    case ReplayWindow::Verdict::replayed: return kSealReplay;
    case ReplayWindow::Verdict::tooOld: return kSealTooOld;
    default: return 0;
    }
}

void accept(zv_seal_sess& session, int channel, std::uint64_t counter) {
    if (channel == kChannelDatagram) {
        session.window.commit(counter);
    } else {
        session.next_receive[channel] = counter + 1;
    }
    ++session.opened;
    ++session.opened_on[channel];
}

int refuse(zv_seal_sess& session, int fault) {
    switch (fault) {
    case kSealNotAuthentic: ++session.drops.badTag; break;
    case kSealReplay: ++session.drops.replay; break;
    case kSealTooOld: ++session.drops.tooOld; break;
    case kSealGap: ++session.gaps; break;
    default: ++session.drops.notEnvelope; break;
    }
    return fault;
}

/// Decrypts with the first channel that both wants the counter and authenticates the envelope.
int decrypt(zv_seal_sess& session, int onlyChannel, const Envelope& envelope, ByteSpan plain) {
    const int first = onlyChannel == kChannelAny ? kChannelMain : onlyChannel;
    const int last = onlyChannel == kChannelAny ? kChannelDatagram : onlyChannel;
    const auto opens = [&](int channel) {
        return zv_seal_aead_open(session.receive_keys[channel], envelope.counter, envelope.header, envelope.sealed,
                                 plain);
    };

    for (int channel = first; channel <= last; ++channel) {
        if (counterFault(session, channel, envelope.counter) != 0 || !opens(channel)) continue;
        accept(session, channel, envelope.counter);
        return 0;
    }
    // Only an authentic envelope may be called a replay or a gap: a gap closes the connection.
    for (int channel = first; channel <= last; ++channel) {
        const int fault = counterFault(session, channel, envelope.counter);
        if (fault == 0 || !opens(channel)) continue;
        os::wipe(plain);
        return refuse(session, fault);
    }
    return refuse(session, kSealNotAuthentic);
}

} // namespace

void zv_seal_install(zv_seal_sess& session, SealRole role, const zv_seal_keys& keys) {
    const bool isPerformer = role == SealRole::performer;
    const SealKey& own = isPerformer ? keys.performer_to_producer : keys.producer_to_performer;
    const SealKey& peer = isPerformer ? keys.producer_to_performer : keys.performer_to_producer;

    wipeRecord(session);
    for (std::size_t channel = 0; channel < kChannels; ++channel) {
        const std::string_view name = seal_labels::kChannelNames[channel];
        zv_seal_hkdf(seal_labels::kChannelSalt, own, name, session.send_keys[channel]);
        zv_seal_hkdf(seal_labels::kChannelSalt, peer, name, session.receive_keys[channel]);
    }
    session.check_code = keys.check_code;
    session.role = role;
    session.active = true;
}

int zv_seal_frame(zv_seal_sess& session, int channel, ByteView frame, ByteSpan out, std::size_t& length) {
    length = 0;
    if (channel < kChannelMain || channel > kChannelDatagram) return kSealBadArguments;
    if (!session.active) return kSealWrongState;

    zv_frame inner;
    if (!parseWholeFrame(frame, inner) || inner.type == FrameType::sealed) return kSealMalformed;
    const std::size_t payloadBytes = inner.payload.size() + kSealOverhead;
    if (payloadBytes > kMaxFramePayloadBytes) return kSealMalformed;
    if (out.size() < kFrameHeaderBytes + payloadBytes) return kSealNoRoom;
    if (session.send_counters[channel] == kLastCounter) return kSealCounterExhausted;

    const std::uint64_t counter = session.send_counters[channel]++;
    ByteWriter envelope = beginFrame(out, FrameType::sealed, inner.seq, payloadBytes, inner.version);
    const ByteView header = envelope.written();
    const ByteSpan sealed = envelope.u64(counter).reserve(kTypeBytes + inner.payload.size() + os::kTagBytes);
    const ByteView plain =
        ByteWriter(sealed).u16(static_cast<std::uint16_t>(inner.type)).bytes(inner.payload).written();
    zv_seal_aead(session.send_keys[channel], counter, header, plain, sealed);
    length = envelope.size();
    return 0;
}

int zv_seal_open(zv_seal_sess& session, int channel, ByteView bytes, ByteSpan out, std::size_t& length) {
    length = 0;
    if (channel < kChannelAny || channel > kChannelDatagram) return kSealBadArguments;
    if (!session.active) return kSealWrongState;

    const auto envelope = readEnvelope(bytes);
    if (!envelope) return refuse(session, kSealMalformed);
    if (envelope->counter == kLastCounter) return refuse(session, kSealCounterExhausted);
    const std::size_t payloadBytes = envelope->frame.payload.size() - kSealOverhead;
    if (out.size() < kFrameHeaderBytes + payloadBytes) return kSealNoRoom;

    // The payload is decrypted into its final place; the type lands where the header will end.
    const ByteSpan plain = out.subspan(kFrameHeaderBytes - kTypeBytes, kTypeBytes + payloadBytes);
    if (const int fault = decrypt(session, channel, *envelope, plain)) return fault;
    const FrameType type{ByteReader(plain).u16()};
    beginFrame(out, type, envelope->frame.seq, payloadBytes, envelope->frame.version);
    length = kFrameHeaderBytes + payloadBytes;
    return 0;
}

void zv_seal_close(zv_seal_sess& session) {
    wipeRecord(session);
}

} // namespace zv
