// What a paired phone may send once its sealed session is open: any messages, sealed with the session's key as the
// phone seals them, one a line, and after them any bytes unsealed on the same connection. They are read as the
// computer reads them: a role, a request to be the active camera, a goodbye, and signalling for the video's talk
// session, which the filter lets through only with host candidates of the local network, and which is then read as
// that talk session reads it.

#include "runtime/byte_cursor.h"
#include "services/camera/link/cam_host_only.h"
#include "services/camera/link/cam_signal.h"
#include "services/camera/pairing/cam_session.h"
#include "services/talk/session/sdp_edits.h"
#include "support/qt/fuzz_application.h"
#include "support/qt/spin.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace zv;

/// The largest frame of a session, as its reader takes it.
constexpr qsizetype kLargestSessionFrame = 1 << 20;
constexpr char kSealedFrameMark = 0x30;
const os::Key kPhoneToComputer{7};

/// Whatever the filter lets through has no candidate that it would refuse, and passes it again unchanged.
void checkPassed(const Json& message, bool loopback) {
    if (!message.is_object()) std::abort();
    if (message.contains("candidate") &&
        !CamHostOnly::candidateOK(jsonText(message, "candidate").value_or(""), loopback))
        std::abort();
    if (const auto sdp = jsonText(message, "sdp")) {
        for (const QString& line : sdp->split('\n')) {
            if (line.startsWith("a=candidate:") && !CamHostOnly::candidateOK(line.trimmed(), loopback)) std::abort();
        }
        if (CamHostOnly::filterSDP(*sdp, loopback) != *sdp) std::abort();
    }
}

/// The talk session of the video, as far as it reads a message before handing it to WebRTC.
void readAsTalk(const Json& message, bool loopback) {
    const CandidatePolicy policy{.allowLAN = true, .allowLoopback = loopback};
    if (const auto sdp = jsonText(message, "sdp")) {
        static_cast<void>(zvt_sdp_filter(*sdp, policy).size());
        static_cast<void>(zvt_twcc(*sdp).size());
    }
    if (const auto candidate = jsonText(message, "candidate")) static_cast<void>(zvt_cand_ok(*candidate, policy));
}

class Talk final : public ZVSessionSignalingDelegate {
public:
    explicit Talk(bool loopback) : loopback_(loopback) {}

    void signalingConnected(bool /*peerPresent*/, const TalkIceServers& /*iceServers*/) override {}
    void signalingPeerPresent(bool /*present*/) override {}
    void signalingIceServers(const TalkIceServers& /*iceServers*/) override { std::abort(); }
    void signalingData(const Json& message) override {
        checkPassed(message, loopback_);
        readAsTalk(message, loopback_);
        ++heard;
    }
    void signalingLost(bool /*final*/) override { std::abort(); }
    void signalingRegion(int /*self*/, int /*peer*/) override {}

    std::int64_t heard = 0;

private:
    bool loopback_;
};

/// The connection's bytes: each message sealed as the phone seals it, in a frame of the session; then the rest.
QByteArray wireOf(const QList<QByteArray>& plaintexts) {
    CamSeal phone(kPhoneToComputer, 1);
    QByteArray wire;
    for (qsizetype index = 0; index + 1 < plaintexts.size(); ++index) {
        const QByteArray frame = kSealedFrameMark + phone.seal(plaintexts[index]);
        wire += bigEndian(static_cast<std::uint32_t>(frame.size())) + frame;
    }
    return wire + plaintexts.back();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool loopback = (data[0] & 1) != 0;
    QByteArray wire =
        wireOf(QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)).split('\n'));

    Talk talk(loopback);
    CamSignal signal(loopback, [](const QByteArray&) { std::abort(); }); // nothing here answers
    signal.attach(talk, [](const QString& line) { static_cast<void>(line.size()); });
    CamRoster roster;
    static_cast<void>(roster.connect("other", "me"));
    static_cast<void>(roster.connect("phone", "me"));

    CamSeal computer(kPhoneToComputer, 1);
    std::int64_t payloads = 0;
    try {
        // As the session's reader and the host's loop over it take each frame, until a goodbye or an error.
        while (const auto frame = takeFrame(wire, kLargestSessionFrame)) {
            if (!frame->startsWith(kSealedFrameMark)) throw CamError::protocolError("not a sealed frame");
            const CamMessage message = CamMessage::decode(computer.open(frame->mid(1)));
            if (message.kind == CamMessage::Kind::app) {
                signal.incoming(message.payload);
                ++payloads;
            }
            if (message.kind == CamMessage::Kind::requestActive) static_cast<void>(roster.activate("phone", "me"));
            if (message.kind == CamMessage::Kind::forgotten || message.kind == CamMessage::Kind::bye) break;
        }
    } catch (const CamError&) {
        // The session would be closed.
    }
    test::drain();
    if (talk.heard + signal.droppedIn() > payloads || signal.droppedOut() != 0) std::abort();
    return 0;
}
