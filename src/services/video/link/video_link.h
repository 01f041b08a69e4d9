#pragma once

#include "runtime/clock.h"
#include "runtime/event_loop.h"
#include "services/talk/signaling/talk_role.h"
#include "services/video/core/yield.h"
#include "services/video/link/link_stats.h"
#include "services/video/link/remote_picture.h"
#include "services/video/sources/local_video.h"

namespace zv {

class PeerConnection;
class VideoChannel;

/// Video both ways over a talk session's connection, beside a data channel on which each side announces its
/// camera, its yield level and the layout of a shared screen. Main thread only.
///
///     talk.onPeerConnection = [&](const auto& connection) { video.attachToPeerConnection(connection); };
class ZVVideoLink {
public:
    /// Without a local video it only receives.
    ZVVideoLink(ZVTalkRole role, std::shared_ptr<ZVVLocalVideo> local, Clock& clock = systemClock());
    ~ZVVideoLink();

    /// Before the connection negotiates. Null only detaches.
    void attachToPeerConnection(const std::shared_ptr<PeerConnection>& connection);
    void detach();
    /// The peer has left, so its picture is not coming back.
    void forgetPeer() { remote_.forgetPeer(); }

    /// Steps the yield controller with the take link's figures, and gives the level in force.
    int yieldStep(zvv_yin figures);

    [[nodiscard]] ZVVLinkStats stats() const;
    [[nodiscard]] ZVTalkRole role() const { return role_; }
    [[nodiscard]] const ZVVBusPtr& remoteBus() const { return remote_.bus(); }
    /// Null but for the producer.
    [[nodiscard]] ZVVDelay* delay() const { return remote_.delay(); }

    LogLine log;
    /// Both are called on a later turn of the event loop.
    std::function<void(ZVVState, int peerLevel)> onRemoteState;
    std::function<void(QRectF screen, QRectF face)> onRemoteShare;

    // Diagnostics.

    /// Anything but 0 to 3 returns to the controller.
    void forceYieldLevel(int level);
    /// 0 removes the cap.
    void testCapSendKbps(double kbps);
    /// Keeps the resolution of a producer's camera however busy the machine is, as an artist's always is.
    void testKeepResolution();
    /// As if the peer had sent it.
    void testRemoteCam(bool on, int level) { remoteCam(on, level); }
    void testRemoteShare(const QRectF& screen, const QRectF& face) { remote_.remoteShare(screen, face); }
    void testRemoteFrame(const ZVVFramePtr& frame) { renderFrame(frame, 1); }
    /// Called by `detach` before it touches WebRTC.
    std::function<void()> testBeforeWebRTCCalls;

private:
    struct SenderSettings {
        bool active;
        int level;
        double kbps;
        double scale;
    };

    [[nodiscard]] RemotePicture::Events remoteEvents();
    [[nodiscard]] bool isArtist() const { return role_ == ZVTalkRole::artist; }
    [[nodiscard]] bool localSends() const { return local_ && local_->sending(); }
    [[nodiscard]] bool localSharesScreen() const { return local_ && local_->screenMode(); }
    [[nodiscard]] int levelInForce() const { return forcedLevel_.value_or(decision_.level); }
    void write(const QString& line) const;

    void preferH264();
    void channelStateChanged(bool open);
    void takeMessage(const QByteArray& text);
    void remoteCam(bool on, int level);
    void renderFrame(const ZVVFramePtr& frame, std::uint64_t arrivals);
    void sendState();

    void statTick();
    void logSummary() const;
    void takeStats(const StatsReport& report);

    // The sending side, in video_link_sender.cpp.
    void applySource();
    void checkShareLevel();
    [[nodiscard]] bool ownVideoIsIdle(double now);
    void logIdleChange(bool idle, bool started) const;
    void logLevelChange(const zvv_yin& figures) const;
    [[nodiscard]] SenderSettings wantedSettings() const;
    void applySender(bool force);

    const ZVTalkRole role_;
    const std::shared_ptr<ZVVLocalVideo> local_;
    Clock& clock_;
    Mailbox mailbox_;
    RemotePicture remote_;
    Subscription localChanges_;

    std::shared_ptr<PeerConnection> connection_;
    std::unique_ptr<VideoChannel> channel_;
    std::optional<int> shareHeight_; ///< Present while the source is a screen.
    std::optional<SenderSettings> applied_;

    zvv_yield yield_ = zvv_yield_init();
    zvv_yout decision_ = zvv_yield_out(yield_);
    std::optional<int> forcedLevel_;
    double capKbps_ = 0;
    std::uint64_t localFrames_ = 0;
    double localFrameTime_ = 0;

    ZVVLinkStats stats_;
    VideoStatsDigest digest_;
    int statTicks_ = 0;
    bool keepsResolution_ = false;
    Timer statTimer_;
    Lifetime attachment_; ///< Renewed by `detach`.
};

} // namespace zv
