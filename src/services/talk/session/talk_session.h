#pragma once

#include "runtime/clock.h"
#include "runtime/task.h"
#include "services/talk/audio/audio_device.h"
#include "services/talk/session/sdp_edits.h"
#include "services/talk/session/talk_stats.h"
#include "services/talk/signaling/hub_signaling.h"
#include "services/talk/signaling/talk_role.h"
#include "services/talk/webrtc/peer_connection.h"

#include <vector>

namespace zv {

struct ZVTalkConfig {
    ZVTalkRole role = ZVTalkRole::producer;
    std::optional<QString> server; ///< The hub's address.
    bool relayOnly = false;
    bool allowLoopback = false;
    bool legacyVideoCodecs = false;
    bool allowLAN = true;
    int processing = -1; ///< Of the voice: positive on, 0 off, negative on for the producer only.
    double turnRefreshFraction = 0.9;
    LogLine log;
    std::shared_ptr<ZVSignalSealer> sealer;
};

/// The talkback between performer and producer: one WebRTC connection, negotiated over a signalling channel that
/// also carries the application's own small messages. The producer offers and the artist answers. It restarts ICE
/// when the link drops and renews TURN credentials before they expire. Main thread only, callbacks and log too.
class ZVTalkSession final : private ZVSessionSignalingDelegate {
public:
    /// Without a channel it makes a hub client of its own.
    explicit ZVTalkSession(ZVTalkConfig config, std::shared_ptr<ZVSessionSignaling> signaling = nullptr,
                           Clock& clock = systemClock());
    /// Stops, without calling back.
    ~ZVTalkSession() override;

    /// The producer's: leaves the channel pointed at the new room, ready for `start`. Throws `ZVTalkError`.
    Task<ZVTalkInvite> createRoomWithToken(QString token);
    Task<ZVHubSignaling::Deletion> closeRoom(QString room, QString token, double timeoutSeconds) const;

    void start();
    /// False, with no effect, without a hub or a key.
    bool resumeRoomWithKey(const QString& key);
    /// Enters the room of an invite link; gives the error when it is none.
    [[nodiscard]] std::optional<ZVTalkError> joinWithURL(const QString& url);
    void stop();

    /// A JSON object for the peer's `onApp`; dropped while the channel is down.
    void sendApp(const Json& body);
    void restartIce();

    [[nodiscard]] ZVTalkStats stats() const;
    /// 1 on a Russian network, 0 elsewhere, -1 not determined.
    [[nodiscard]] int selfRU() const { return selfRU_; }
    [[nodiscard]] int peerRU() const { return peerRU_; }

    /// For `zvt_push` and `zvt_pull`; it dies with the session, unless someone holds `audioDevice`.
    [[nodiscard]] void* audioContext() const { return device_.get(); }
    /// Safe to push and pull even after the session has gone.
    [[nodiscard]] const std::shared_ptr<ZVTAudioDevice>& audioDevice() const { return device_; }

    /// These three are called on a later turn of the event loop, and may destroy the session.
    std::function<void(ZVTalkLink, ZVTalkRoute)> onState;
    std::function<void(bool present)> onPeer;
    std::function<void(const Json& body)> onApp;
    /// Called at once: with a new connection before it negotiates, and with null before it closes.
    std::function<void(const std::shared_ptr<PeerConnection>&)> onPeerConnection;

private:
    void signalingConnected(bool peerPresent, const TalkIceServers& iceServers) override;
    void signalingPeerPresent(bool present) override;
    void signalingIceServers(const TalkIceServers& iceServers) override;
    void signalingData(const Json& data) override;
    void signalingLost(bool final) override;
    void signalingRegion(int self, int peer) override;

    [[nodiscard]] bool isProducer() const { return config_.role == ZVTalkRole::producer; }
    [[nodiscard]] bool processesVoice() const {
        return config_.processing > 0 || (config_.processing < 0 && isProducer());
    }
    [[nodiscard]] std::optional<QUrl> hubBase() const;
    void log(const QString& line) const;
    void openChannel(const char* failure);
    void rearmIfStopped();

    template <class Callback, class... Arguments>
    void tellLater(const Callback& callback, Arguments... arguments) {
        mailbox_.post([&callback, arguments...] {
            if (const Callback copy = callback) copy(arguments...);
        });
    }

    void signal(const Json& message);
    void rejectUnsealed(const Json& data);
    void handle(const Json& message);
    void setIce(const TalkIceServers& servers);
    void askForIceServers();

    void poll();
    void refreshTurnIfDue();
    void setLink(ZVTalkLink link);
    void publish();

    // The connection, in talk_negotiation.cpp.
    [[nodiscard]] PeerConnection::Settings rtcConfig() const { return {iceServers_, config_.relayOnly}; }
    [[nodiscard]] CandidatePolicy candidatePolicy() const { return {config_.allowLAN, config_.allowLoopback}; }
    /// Whether there is a connection afterwards.
    [[nodiscard]] bool makePC();
    void closePC();
    void reconfigure();
    void offer(bool restart);
    void answer();
    [[nodiscard]] PeerConnection::Described sendDescription(SdpKind kind, std::function<void()> sent);
    void takeDescription(const Json& message);
    void remoteDescriptionSet(SdpKind kind);
    void logTwcc() const;
    void sendCandidate(const IceCandidateLine& line);
    void takeCandidate(const Json& message);
    void iceStateChanged(IceState state);
    void restartIceQ();

    ZVTalkConfig config_;
    const std::shared_ptr<ZVSessionSignaling> signaling_;
    Clock& clock_;
    const std::shared_ptr<ZVTAudioDevice> device_ = std::make_shared<ZVTAudioDevice>();
    const PeerFactory factory_;
    Mailbox mailbox_;
    bool stopped_ = false;
    int selfRU_ = kRegionUnknown;
    int peerRU_ = kRegionUnknown;

    TalkIceServers iceServers_;
    std::int64_t iceExpiry_ = 0; ///< Seconds since 1970; 0 when there is nothing to renew.
    double iceLifetime_ = 0;

    std::shared_ptr<PeerConnection> connection_;
    bool remoteSet_ = false;
    std::vector<IceCandidateLine> pendingCandidates_; ///< Arrived before the peer's description.
    std::optional<double> disconnectedSince_;

    ZVTalkStats stats_;
    TalkStatsDigest digest_;
    ZVTalkLink shownLink_ = ZVTalkLink::none;
    ZVTalkRoute shownRoute_ = ZVTalkRoute::unknown;
    Timer tick_;
};

} // namespace zv
