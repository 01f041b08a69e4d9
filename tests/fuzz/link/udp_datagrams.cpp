// Arbitrary datagrams on a UDP leg: as they are, and sealed as a relay that holds the ticket could
// seal them, so that they reach the inner parser, the datagram queue and the K/O stream.

#include "engine/link/datagram_queue.h"
#include "engine/link/transport.h"
#include "engine/udp/hybrid_policy.h"
#include "engine/udp/leg_wire.h"

#include <cstdlib>

using namespace zv;

namespace {

constexpr std::uint8_t kLegVersion = 4;

struct Receiver {
    Receiver() {
        zv_uw_leg_set(keys, LegRole::client, {}, {}, {}, now);
        zv_dgq_init(queue, nullptr);
        zv_dgq_pace(queue, true);
        zv_tr_up(transport, sink, 0);
        transport.ks_allowed = true;
        zv_tr_ks_on(transport, now);
    }

    void takeAsAuthentic(ByteView inner) {
        LegDatagram datagram;
        ByteWriter writer(datagram);
        const ByteView header = writer.u8(kLegVersion).bytes(keys.current.id).u64(counter).written();
        const ByteSpan sealed = writer.reserve(inner.size() + os::kTagBytes);
        zv_seal_aead(keys.current.key, counter++, header, inner, sealed);
        take(writer.written());
    }

    void take(ByteView datagram) {
        LegDatagram plain;
        zv_uw_rx message;
        if (zv_uw_open(keys, datagram, now, plain, message) != 0) return;
        zv_dgq_on_owd_q(queue, message.report, now);
        zv_dgq_owd_rx(queue, message.stamp.value_or(0), now);
        zv_dgq_on_ack_ride(queue, message.ride, now);
        zv_dgq_on_ack(queue, message.body, now);
        zv_dgq_on_probe(queue, message.body, now);
        ByteView payload;
        if (zv_dgq_on_data(queue, message.body, now, payload) != 1) return;

        zv_hyb_alive_rx(policy, payload, now);
        for (const FrameType type : {FrameType::koData, FrameType::koAck}) zv_tr_ks_rx(transport, type, payload, now);
        zv_frame frame;
        for (std::size_t length = 0; zv_tr_ks_next(transport, frame, length) == 1;) zv_tr_ks_consume(transport, length);
    }

    /// Keeps our own side busy, so that acknowledgements have something to name.
    void advance(double milliseconds) {
        now += ticksFromMs(milliseconds);
        QueueMessage out;
        zv_dgq_send(queue, kClassTake, asBytes("take"), 0, now, out);
        zv_dgq_poll(queue, now);
        while (zv_dgq_retx(queue, now, out) > 0) {}
        zv_dgq_ack(queue, now, out);
        zv_hyb_alive_enc(policy, out, 0, now);
        zv_tr_send(transport, kClassControl, ByteView(out).first(zv_hyb::kAliveFrameBytes), 0, now);
        if (queue.inFlight > zv_dgq::kSlots) std::abort();
    }

    Ticks now = ticksFromSeconds(1);
    std::uint64_t counter = 0;
    zv_uw_leg keys;
    zv_dgq queue;
    zv_hyb policy;
    zv_buf sink;
    zv_tr transport;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Receiver receiver;
    receiver.take({data, size});
    for (ByteReader script({data, size}); script.remaining() > 0;) {
        receiver.advance(script.u8());
        receiver.takeAsAuthentic(script.bytes(script.u8()));
    }
    return 0;
}
