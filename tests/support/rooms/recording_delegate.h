#pragma once

#include "services/talk/signaling/session_signaling.h"
#include "support/qt/spin.h"

#include <QStringList>

#include <utility>

namespace zv::test {

/// Stands where a talk session would, and writes down what its channel reports.
class RecordingDelegate : public ZVSessionSignalingDelegate {
public:
    void listenTo(ZVSessionSignaling& channel) {
        channel.attach(*this, [this](const QString& line) { log << line; });
    }

    /// The events since the last call, once all that is ready has run.
    [[nodiscard]] QStringList take() {
        drain();
        return std::exchange(events, {});
    }

    /// Waits for the event, and forgets it and all before it.
    [[nodiscard]] bool hears(const QString& event) {
        if (!spinUntil([&] { return events.contains(event); })) return false;
        events.remove(0, events.indexOf(event) + 1);
        return true;
    }

    void signalingConnected(bool peerPresent, const TalkIceServers& servers) override {
        iceServers = servers;
        events << (peerPresent ? "connected with peer" : "connected alone");
    }
    void signalingPeerPresent(bool present) override { events << (present ? "peer came" : "peer left"); }
    void signalingIceServers(const TalkIceServers& servers) override {
        iceServers = servers;
        events << "ice";
    }
    void signalingData(const Json& message) override {
        messages.push_back(message);
        events << QString::fromUtf8(dumpJson(message));
    }
    void signalingLost(bool final) override { events << (final ? "lost for good" : "lost"); }
    void signalingRegion(int self, int peer) override { events << formatText("region %d %d", self, peer); }

    QStringList events; ///< A message appears as its JSON text.
    std::vector<Json> messages;
    TalkIceServers iceServers;
    QStringList log;
};

} // namespace zv::test
