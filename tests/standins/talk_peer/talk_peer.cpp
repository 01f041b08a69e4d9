#include "standins/talk_peer/talk_peer.h"

#include "services/talk/signaling/signal_seal.h"

#include <cmath>

namespace zv::standin {

TalkPeer::TalkPeer(const Options& options)
    : talk(configFor(options), options.signaling),
      video(options.role, camera),
      voice(talk.audioDevice(), options.toneHertz, options.toneAmplitude) {
    video.log = [this](const QString& line) { log << line; };
    talk.onPeerConnection = [this](const auto& connection) { video.attachToPeerConnection(connection); };
    talk.onApp = [this](const Json& body) {
        appMessages.push_back(body);
        if (onApp) onApp(body);
    };
}

ZVTalkConfig TalkPeer::configFor(const Options& options) {
    return {.role = options.role,
            .server = options.hub,
            .relayOnly = options.relayOnly,
            .allowLoopback = true,
            .processing = 0, // It would take a steady tone for noise.
            .log = [this](const QString& line) { log << line; },
            .sealer = options.roomSecret ? std::make_shared<ZVSignalSeal>(options.role, *options.roomSecret) : nullptr};
}

bool TalkPeer::hears(double hertz, double amplitude) const {
    constexpr double tolerance = 0.2;
    return std::abs(voice.heardLevel(hertz) / amplitude - 1) < tolerance;
}

} // namespace zv::standin
