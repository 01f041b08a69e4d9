// Arbitrary bytes as a handshake message and as an envelope; and, when they are a frame, through
// sealing and opening.

#include "engine/seal/handshake.h"
#include "engine/wire/frame.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace zv;

namespace {

void stepHandshake(ByteView message) {
    for (const SealRole role : {SealRole::producer, SealRole::performer}) {
        zv_seal_hs handshake;
        zv_seal_sess session;
        std::array<std::uint8_t, kHandshakeLongBytes> reply;
        std::size_t length = 0;
        zv_seal_hs_start_det(handshake, role, SealKey{1}, SealKey{2});
        zv_seal_hs_step(handshake, std::nullopt, reply, length, session);
        zv_seal_hs_step(handshake, message, reply, length, session);
        if (session.active) std::abort();
    }
}

zv_seal_sess sessionOf(SealRole role) {
    zv_seal_sess session;
    zv_seal_install(session, role, {.performer_to_producer = {1}, .producer_to_performer = {2}});
    return session;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zv_seal_sess freshSender = sessionOf(SealRole::producer);
    static const zv_seal_sess freshReceiver = sessionOf(SealRole::performer);
    zv_seal_sess sender = freshSender;
    zv_seal_sess receiver = freshReceiver;
    const ByteView input(data, size);
    if (size <= kHandshakeLongBytes) stepHandshake(input);

    std::vector<std::uint8_t> plain(size);
    std::size_t length = 0;
    if (zv_seal_open(receiver, kChannelAny, input, plain, length) == 0) std::abort();

    std::vector<std::uint8_t> envelope(size + kSealOverhead);
    if (zv_seal_frame(sender, static_cast<int>(size % kChannels), input, envelope, length) != 0) return 0;
    if (zv_seal_open(receiver, kChannelAny, envelope, plain, length) != 0 || !std::ranges::equal(plain, input))
        std::abort();
    if (zv_seal_open(receiver, kChannelAny, envelope, plain, length) != kSealReplay) std::abort();
    return 0;
}
