// Feeds a byte stream from the producer to the frame parser and a welcomed session core, with the card running.

#include "support/engine/core_rig.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace zv;

/// A core takes 20 MB to make, so all inputs share one; each begins on a new link and a new session.
test::CoreRig& freshSession() {
    static test::CoreRig rig(0, [](zv_perf& perf) {
        perf.resendQueue = zv_rsv_new();
        zv_perf_minus_codec(perf, &zv_mcodec_opus());
        zv_perf_meters_on(perf, "");
        zv_perf_mem_on(perf);
    });
    rig.receive(standin::byeFrame(kByeNewEpoch));
    rig.connect();
    rig.perf->control.withNotebook([](zv_nt& book) { zv_nt_init(book, notebook::Role::performer); });
    zv_welcome welcome = test::CoreRig::plainWelcome();
    welcome.caps = welcome.codecs = UINT32_MAX;
    rig.receive(standin::welcomeFrame(welcome));
    return rig;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    test::CoreRig& rig = freshSession();
    const ByteView input(data, size);

    zv_frame frame;
    std::size_t length = 0;
    ByteView rest = input;
    for (; zv_parse(rest, frame, length) == 1; rest = rest.subspan(length)) {
        if (zv_perf_msg(*rig.perf, rig.now, frame) < 0) return 0;
        rig.runCard(1);
    }

    // Few random bytes get past the header, so what is left counts as frames in a short form: type, length, payload.
    for (ByteReader reader(rest); reader.remaining() > 0;) {
        frame = {.type = static_cast<FrameType>(reader.u8()), .payload = reader.bytes(reader.u16())};
        if (zv_perf_msg(*rig.perf, rig.now, frame) < 0) return 0;
        rig.runCard(1);
    }
    return 0;
}
