// Everything that the pairing host reads from a connection before the peer has proved itself.

#include "services/camera/pairing/cam_handshake_messages.h"
#include "services/camera/pairing/frame_conn.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zv;
    QByteArray stream(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const QByteArray first = takeFrame(stream, kCamLargestHello).value_or(QByteArray());
        const auto decoded = CamHello::decode(first);
        const auto* hello = std::get_if<CamHello>(&decoded);
        if (!hello) return 0;
        if (hello->encoded() != first) std::abort();
        const os::Key key = CamKeySchedule::shared(os::Key{1}, hello->ephemeralKey);

        const QByteArray second = takeFrame(stream, kCamLargestHandshakeMessage).value_or(QByteArray());
        const auto proof = CamProof::decode(second);
        if (refusal(second) || !proof) return 0;
        if (proof->encoded() != second) std::abort();
        (void)CamKeySchedule::verify(hello->identityKey, proof->signature, first);
        (void)CamSeal(key).open(proof->sealedName);
    } catch (const CamError&) {
        // The connection would be closed.
    }
    return 0;
}
