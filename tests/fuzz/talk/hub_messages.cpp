// What the signalling hub sends on a session's socket: any text as one of its messages, heard by a channel whose
// delegate may end it on hearing one, as a talk session does.

#include "services/talk/signaling/hub_signaling.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

using namespace zv;

class Listener : public ZVSessionSignalingDelegate {
public:
    Listener(std::unique_ptr<ZVHubSignaling>& channel, bool endsOnRegion)
        : channel_(channel), endsOnRegion_(endsOnRegion) {}

    void signalingConnected(bool /*peerPresent*/, const TalkIceServers& iceServers) override { check(iceServers); }
    void signalingPeerPresent(bool /*present*/) override {}
    void signalingIceServers(const TalkIceServers& iceServers) override { check(iceServers); }
    void signalingData(const Json& message) override {
        if (!message.is_object()) std::abort();
    }
    void signalingLost(bool /*final*/) override { std::abort(); } // a message is never a loss
    void signalingRegion(int self, int peer) override {
        if (!isRegion(self) || !isRegion(peer)) std::abort();
        if (endsOnRegion_) channel_.reset();
    }

private:
    static bool isRegion(int value) { return value == 0 || value == 1 || value == kRegionUnknown; }

    static void check(const TalkIceServers& servers) {
        for (const TalkIceServer& server : servers) {
            for (const QString& url : server.urls) static_cast<void>(url.size());
        }
    }

    std::unique_ptr<ZVHubSignaling>& channel_;
    bool endsOnRegion_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    auto channel = std::make_unique<ZVHubSignaling>();
    Listener listener(channel, (data[0] & 1) != 0);
    channel->attach(listener, [](const QString& line) { static_cast<void>(line.size()); });
    const QByteArrayView message(data + 1, static_cast<qsizetype>(size - 1));
    for (int heard = 0; heard < 2 && channel; ++heard) channel->hear(message);
    return 0;
}
