#include "engine/link/quic_inbox.h"

namespace zv {
namespace {

void moveBytes(zv_buf& from, zv_buf& to, std::size_t count) {
    zv_buf_put(to, from.unread().first(count));
    zv_buf_consume(from, count);
}

/// Bytes that are no frame are passed on too, so that the reader sees the broken stream.
void moveWholeFrames(zv_buf& from, zv_buf& to) {
    zv_frame frame;
    std::size_t length = 0;
    while (const int parsed = zv_parse(from.unread(), frame, length))
        moveBytes(from, to, parsed > 0 ? length : from.size());
}

} // namespace

void QuicInbox::sortStreams(zv_xc& xc) {
    if (!preamble_done) passPreamble(xc);
    if (preamble_done) {
        moveWholeFrames(s0_part, xc.rx);
        if (!held.empty()) moveBytes(held, xc.rx, held.size());
    }

    if (!s1_seen && !s1_part.empty()) {
        s1_seen = true;
        if (s1_part.unread().front() == kSecondStreamGreeting) zv_buf_consume(s1_part, 1);
    }
    moveWholeFrames(s1_part, bufferFor(xc, xc.rx_s1));
}

void QuicInbox::deliverDatagram(zv_xc& xc, ByteView frame) {
    zv_buf_put(bufferFor(xc, xc.rx_dg), frame);
}

void QuicInbox::passPreamble(zv_xc& xc) {
    const std::size_t lineEnd = asText(s0_part.unread()).find('\n');
    preamble_done = lineEnd != std::string_view::npos;
    moveBytes(s0_part, xc.rx, preamble_done ? lineEnd + 1 : s0_part.size());
}

/// Each flow of a sealed link has its own key, so there the flows stay apart.
zv_buf& QuicInbox::bufferFor(zv_xc& xc, zv_buf& whenSealed) {
    if (xc.rx_hook) return whenSealed;
    return preamble_done ? xc.rx : held;
}

} // namespace zv
