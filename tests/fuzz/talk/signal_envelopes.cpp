// What the hub passes on from the other side of a room: any JSON as a sealed envelope, and any object sealed with
// the room's secret, which only the other side opens and then as it was sent.

#include "services/talk/signaling/signal_seal.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zv;
    const QByteArray secret(32, 's');
    ZVSignalSeal producer(ZVTalkRole::producer, secret);
    ZVSignalSeal artist(ZVTalkRole::artist, secret);

    const auto json = parseJson(QByteArrayView(data, static_cast<qsizetype>(size)));
    if (!json) return 0;
    static_cast<void>(artist.open(*json));
    if (!json->is_object()) return 0;
    if (const auto sealed = producer.seal(*json)) {
        if (producer.open(*sealed)) std::abort();
        if (artist.open(*sealed) != json || artist.open(*sealed)) std::abort();
    }
    return 0;
}
