#pragma once

#include "base/status/link_verdict.h"
#include "services/talk/rooms/move_signaling.h"
#include "services/talk/session/talk_session.h"
#include "services/video/link/video_link.h"
#include "session/backend/engine_backend.h"
#include "session/backend/node_probe.h"
#include "session/link/engine_invite.h"
#include "session/model/vocabulary/performer_video_views.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zv {

class CamLinkHost;

struct LinkBackendOptions {
    /// The invite in its application form, with the key. A room session leaves this as it is.
    QString joinURL = "zolvane://room";
    EngineConfig base;             ///< With the room key.
    std::optional<QString> server; ///< The hub to use in place of the one that the invite names.
    bool allowLoopback = false;
    bool relayOnly = false;
    std::shared_ptr<ZVSessionSignaling> signaling; ///< A room's; without it the invite's hub is used.
    std::shared_ptr<EngineBackend> engine;         ///< The application's; without it the link starts its own.
    LogLine log = [](const QString&) {};
    CameraSystem* cameras = &systemCameras();
    Clock* clock = &systemClock();
};

/// The backend of every invited session. It meets the producer in a talk session, with video, asks there where the
/// engine must connect, and puts the session on an engine. See docs/invites.md.
///
/// Main thread only; hold it in a `shared_ptr`. Releasing it ends no session: send `Leave` first. When that has
/// returned, the goodbyes have been handed to the system; `byeTask` tells when the room has had its own.
class LinkBackend final : public SessionBackend,
                          public ZVBlobLineChannel,
                          public std::enable_shared_from_this<LinkBackend> {
public:
    using ProbeRunner =
        std::function<std::vector<Json>(const std::vector<NodeProbe::Target>&, const std::optional<QString>& token)>;

    explicit LinkBackend(LinkBackendOptions options);
    ~LinkBackend() override;

    /// The hub of an invite as a URL: `server`, or else the one that the invite names.
    [[nodiscard]] static std::optional<QString> primaryHub(const QString& joinURL,
                                                           const std::optional<QString>& server);

    // Settings; none of these functions may be empty.
    std::function<QString()> myName = [] { return QString(); };
    std::function<bool()> mirror = [] { return true; };
    std::function<bool()> showSelf = [] { return true; };
    bool synthetic = false; ///< A test picture in place of the camera.
    bool requireSecret = true;
    /// Turns `base` into the configuration of an engine that the link starts.
    std::function<EngineConfig(const EngineConfig&)> prepare = std::identity();
    /// Such an engine came up, or went down.
    std::function<void(bool up)> onEngine = [](bool) {};
    /// Runs on a worker thread.
    ProbeRunner probeRunner = [](const auto& nodes, const auto& token) { return NodeProbe::run(nodes, token, 0); };

    /// Once, as leaving begins.
    std::function<void()> onLeave;
    /// Leaves the room, before the talk session stops. What it returns ends once the room has had the goodbye.
    std::function<Task<>()> roomBye;
    /// The engine refused the session for want of a valid room key.
    std::function<void()> onKeyProblem;

    [[nodiscard]] const QString& joinURL() const { return joinURL_; }
    [[nodiscard]] const EngineConfig& base() const { return base_; }
    [[nodiscard]] bool hasRoomKey() const;
    [[nodiscard]] bool isLeft() const { return stopped_; }
    /// Since leaving a session with `roomBye`: settled once the room has had the goodbye, whatever its outcome.
    [[nodiscard]] const std::optional<Promise<>>& byeTask() const { return byeTask_; }
    [[nodiscard]] ZVTalkSession& talk() { return talk_; }
    [[nodiscard]] ZVVideoLink& video() { return video_; }
    [[nodiscard]] ZVVLocalVideo& local() { return *local_; }
    [[nodiscard]] CamLinkHost& cams();
    /// The engine that serves the session now, if any: the application's or the link's own.
    [[nodiscard]] const std::shared_ptr<EngineBackend>& engine() const { return engine_; }
    /// The application's, if it gave one.
    [[nodiscard]] const std::shared_ptr<EngineBackend>& shared() const { return shared_; }
    [[nodiscard]] const std::optional<EngineInvite>& invite() const { return invite_; }
    /// The relay in use, for statistics; empty without an invite.
    [[nodiscard]] QString nodeLabel() const;
    [[nodiscard]] int yieldChanges() const { return yieldChanges_; }
    [[nodiscard]] int probesAnswered() const { return probesAnswered_; }
    [[nodiscard]] const std::optional<Json>& lastProbeResult() const { return lastProbeResult_; }

    void attach(Sink sink) override;
    void send(const PerformerCommand& command) override;
    [[nodiscard]] std::optional<MeterFrame> meters() override;
    void setAnalyzer(bool on) override;
    [[nodiscard]] bool hasVideo() const override { return true; }
    [[nodiscard]] bool hasCamera() const override { return synthetic || !cameras_->devices().empty(); }
    [[nodiscard]] bool canClearConfirmed() const override { return anyEngine() != nullptr; }
    void linkVerdict(std::optional<ZVLinkGrade> grade) override;
    bool sendBlobLine(const QString& line) override { return engine_ && engine_->sendBlobLine(line); }

    /// One of the producer's app messages.
    void app(const Json& message);
    /// The producer has left the room, and its picture is not coming back.
    void producerQuit();

    void setBlackBoxLimit(BlackBoxLimit limit);
    void setRecordingFolders(const std::optional<QString>& pick, const QStringList& previous);
    /// Takes a new base, but for the session's address and key, and restarts the serving engine on it.
    void restartEngine(EngineConfig base);

    [[nodiscard]] static std::vector<CaptureDevice> cameraList() { return ZVVLocalVideo::cameras(); }
    /// None for the default camera. A running session camera changes over at once.
    void setCamera(const std::optional<QString>& id);
    /// Runs the camera for the settings window without sending its picture, unless the session's runs anyway.
    /// `done` is called only for a start that nothing has overtaken.
    void setPreviewCamera(bool on, const std::optional<QString>& id, std::function<void(bool)> done);
    [[nodiscard]] ViewFactory previewView();
    [[nodiscard]] PerformerVideoViews views();

    /// Width by height of the picture as it is shown.
    [[nodiscard]] static std::optional<double> aspect(const ZVVFrameBus& bus);

private:
    // link_backend.cpp
    void join();
    void listenToTalkAndVideo();
    void joinHub();
    void leave();
    void report(const SessionEvent& event) const;
    [[nodiscard]] EngineBackend* anyEngine() const { return engine_ ? engine_.get() : shared_.get(); }

    // link_backend_messages.cpp
    void peerChanged(bool present);
    void askEngine();
    void showMyName();
    void announceName();
    void takeProducerName(const Json& who);
    void takeReserve(const Json& reserve);
    void probe(const Json& request);
    Task<> runProbe(std::int64_t id, std::vector<NodeProbe::Target> nodes);

    // link_backend_engine.cpp
    void takeInvite(const EngineInvite& invite);
    void switchRelay(const EngineInvite& invite);
    void attachToSharedEngine();
    void startOwnEngine();
    void listenToEngine();
    [[nodiscard]] EngineConfig forSession(EngineConfig config) const;
    [[nodiscard]] TalkHooks talkHooks() const;
    void reportIfNotRunning(const EngineBackend& engine) const;
    void reportKeyProblem(int startCode) const;

    // link_backend_status.cpp
    void talkState(ZVTalkLink link, ZVTalkRoute route);
    void tick();
    void stepVideoYield();
    void reportAspects();
    void reportTalkStats(const ZVTalkStats& stats);
    void sendLoss(const ZVTalkStats& stats);

    // link_backend_video.cpp
    void switchCamera(bool on);
    void stopPreview();
    void reportRemoteState(ZVVState state) const;
    void reportRemoteShare(const QRectF& screen, const QRectF& face) const;

    const QString joinURL_;
    const std::optional<QString> hub_; ///< Of a hub invite: where the talk session signals.
    const bool roomMode_;
    const LogLine log_;
    Clock& clock_;
    EngineConfig base_;
    Sink sink_;
    bool stopped_ = false;
    std::optional<Promise<>> byeTask_;

    const std::shared_ptr<ZVSessionSignaling> signaling_;
    const std::shared_ptr<ZVRoomMoveSignaling> moveSig_; ///< The same, when its room can move.
    ZVTalkSession talk_;
    bool peer_ = false;
    QString shownName_;
    std::optional<QString> announcedName_;

    const std::shared_ptr<ZVVLocalVideo> local_;
    CameraSystem* cameras_;
    ZVVideoLink video_;
    std::unique_ptr<CamLinkHost> cams_;
    bool cameraWanted_ = false;             ///< For the session; it may still be starting.
    Lifetime cameraRequest_;                ///< Renewed whenever the local source is started or stopped.
    std::function<void(bool)> previewDone_; ///< Of the preview camera that is still starting.

    const std::shared_ptr<EngineBackend> shared_;
    std::shared_ptr<EngineBackend> engine_;
    std::optional<EngineInvite> invite_;
    std::map<QString, QString> nodeNames_; ///< By relay address.
    bool probing_ = false;
    int probesAnswered_ = 0;
    std::optional<Json> lastProbeResult_;

    // What was last reported or sent.
    TalkStatus lastTalk_;
    SessionEvents::VideoAspect lastAspect_;
    std::optional<double> sentLoss_;
    ZVLinkVerdictSend verdictSend_;
    bool signalBadSent_ = false;

    std::int64_t ticks_ = 0;
    int yieldChanges_ = 0;
    Timer timer_;
    std::optional<NetServicesWatch> netWatch_;
    Lifetime lifetime_;
    TaskScope tasks_;
};

} // namespace zv
