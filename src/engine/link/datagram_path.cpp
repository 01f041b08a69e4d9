#include "engine/link/datagram_path.h"

#include "engine/seal/sealed_session.h"
#include "engine/wire/audio_frames.h"

#include <algorithm>

namespace zv {
namespace {

// Pieces are sized so that they fit one datagram even when sealed.
constexpr std::size_t kMaxPieceBytes = kMaxQueuePayloadBytes - kSealOverhead;
constexpr std::uint32_t kPieceFrames = 128;
constexpr std::uint32_t kPieceFramesWithLongClick = 96;
constexpr std::size_t kShortClickBlockBytes = 32;

using Piece = std::array<std::uint8_t, kMaxPieceBytes>;

template <typename Send>
void cutPacked(const zv_frame& frame, const zv_audio_msg& audio, Send send) {
    const std::size_t head = frame.type == FrameType::take ? kTakeHeadBytes : kMinusHeadBytes;
    const std::size_t step = kMaxPieceBytes - kFrameHeaderBytes - head - kPackedHeadBytes;
    const std::size_t total = audio.packed.size() + audio.click.size();
    Piece piece;
    for (std::size_t offset = 0; offset < total; offset += step) {
        const std::size_t length = std::min(step, total - offset);
        send(ByteView(piece).first(zv_enc_pack_part(piece, frame.type, frame.seq, audio, offset, length)));
    }
}

template <typename Send>
void cutPlain(const zv_frame& frame, const zv_audio_msg& audio, Send send) {
    const bool longClick = audio.clickIsBlock ? audio.click.size() > kShortClickBlockBytes : !audio.click.empty();
    const std::uint32_t step = longClick ? kPieceFramesWithLongClick : kPieceFrames;
    Piece piece;
    for (std::uint32_t first = 0; first < audio.frames; first += step) {
        const std::uint32_t count = std::min(step, audio.frames - first);
        send(ByteView(piece).first(zv_enc_audio_part(piece, frame.type, frame.seq, audio, first, count)));
    }
}

} // namespace

DatagramPath::DatagramPath(bool dropsLateTakes) : dropsLateTakes_(dropsLateTakes) {
    zv_dgq_init(queue, [this](TrafficClass trafficClass, ByteView frame, Ticks now) {
        if (transport) zv_tr_lost(*transport, trafficClass, frame, now);
    });
}

void DatagramPath::useTransport(zv_tr& tr) {
    transport = &tr;
    if (tr.seal) zv_dgq_plain_on(queue);
}

void DatagramPath::sendRepairs(Ticks now) {
    QueueMessage message;
    if (const std::size_t length = canTransmit() ? zv_dgq_probe(queue, now, message) : 0) {
        transmit(ByteView(message).first(length), kClassService, now);
    }
    while (const std::size_t length = canTransmit() ? zv_dgq_retx(queue, now, message) : 0) {
        transmit(ByteView(message).first(length), zv_dgq_last_class(queue), now);
    }
}

void DatagramPath::sendRecords(zv_buf& sink, zv_buf& overflow, Ticks now) {
    Waiting waiting;
    std::size_t offset = 0;
    while (const auto record = canTransmit() ? recordAt(sink, offset) : std::nullopt) {
        const bool done = record->trafficClass == kClassTaken || dispose(*record, waiting, overflow, now);
        if (done && offset == 0) {
            zv_buf_consume(sink, record->whole.size());
            continue;
        }
        if (done) markTaken(*record);
        offset += record->whole.size();
    }
}

/// Sends or gives up a record; false when it has to stay.
bool DatagramPath::dispose(const SinkRecord& record, Waiting& waiting, zv_buf& overflow, Ticks now) {
    if (record.trafficClass == kClassKoSegment) {
        waiting.koSegment =
            waiting.koSegment || waiting.live || !zv_dgq_spare(queue, now, record.frame.size() + sealOverhead());
        if (waiting.koSegment) return false;
        ++path.koSegments;
        if (transport->ks && transport->ks->waiting > 0) --transport->ks->waiting;
    } else if (isLive(record.trafficClass)) {
        if (waiting.live) return false;
        if (hasPassed(record.deadline, now) && (record.trafficClass == kClassMinus || dropsLateTakes_)) {
            ++path.expired;
            zv_tr_lost(*transport, record.trafficClass, record.frame, now);
            return true;
        }
        waiting.live = !zv_dgq_room(queue, record.trafficClass);
        if (waiting.live) return false;
    }
    emit(record, overflow, now);
    return true;
}

void DatagramPath::emit(const SinkRecord& record, zv_buf& overflow, Ticks now) {
    if (record.frame.size() + sealOverhead() <= kMaxQueuePayloadBytes) {
        return recordSent(record, 1, sendOne(record, record.frame, now));
    }

    zv_frame frame;
    zv_audio_msg audio;
    if (!parseWholeFrame(record.frame, frame) || zv_dec_audio(frame, audio) < 0 || audio.partial) {
        zv_tr_put_stream(*transport, overflow, kChannelMain, record.frame);
        ++path.overflowed;
        return;
    }

    std::size_t pieces = 0;
    std::size_t messageBytes = 0;
    const auto send = [&](ByteView piece) {
        ++pieces;
        messageBytes += sendOne(record, piece, now);
    };
    beginPieces();
    audio.codec != 0 ? cutPacked(frame, audio, send) : cutPlain(frame, audio, send);
    endPieces();
    path.pieces += pieces;
    recordSent(record, pieces, messageBytes);
}

std::size_t DatagramPath::sendOne(const SinkRecord& record, ByteView frame, Ticks now) {
    const TrafficClass queueClass = record.trafficClass == kClassKoSegment ? kClassService : record.trafficClass;
    QueueMessage message;
    std::size_t length = 0;
    if (transport->seal) {
        zv_dgq::Copy sealed;
        if (transport->seal(kChannelDatagram, frame, sealed.bytes, sealed.length) != 0) {
            ++transport->seal_fail;
            return 0;
        }
        length = zv_dgq_send_sealed(queue, queueClass, sealed.view(), frame, record.deadline, now, message);
    } else {
        length = zv_dgq_send(queue, queueClass, frame, record.deadline, now, message);
    }
    if (length > 0) transmit(ByteView(message).first(length), record.trafficClass, now);
    return length;
}

unsigned DatagramPath::reportSinkLost(zv_buf& sink, Ticks now) {
    unsigned reported = 0;
    while (const auto record = recordAt(sink)) {
        if (isLive(record->trafficClass)) {
            zv_tr_lost(*transport, record->trafficClass, record->frame, now);
            ++reported;
        }
        zv_buf_consume(sink, record->whole.size());
    }
    return reported;
}

ByteView DatagramPath::takeData(ByteView message, Ticks now) {
    ByteView payload;
    if (zv_dgq_on_data(queue, message, now, payload) != 1) return {};
    zv_frame frame;
    if (parseWholeFrame(payload, frame)) return payload;
    ++queue.counters.malformed;
    return {};
}

std::size_t DatagramPath::sealOverhead() const {
    return transport->seal ? kSealOverhead : 0;
}

} // namespace zv
