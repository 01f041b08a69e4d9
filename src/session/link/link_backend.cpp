// Setting the link up, joining and leaving.

#include "session/link/link_backend.h"

#include "runtime/net/url_parts.h"
#include "services/camera/link/cam_link_host.h"
#include "services/room/room_secret.h"
#include "services/talk/rooms/move_hub_net.h"
#include "services/talk/signaling/signal_seal.h"
#include "session/invite/hub_invite_link.h"

namespace zv {
namespace {

constexpr double kTickSeconds = 0.05;
constexpr double kHubSurveySeconds = 3;

/// Null leaves it to the talk session to make a hub client.
std::shared_ptr<ZVSessionSignaling> signalingFor(const LinkBackendOptions& options) {
    if (options.signaling) return options.signaling;
    const auto hub = LinkBackend::primaryHub(options.joinURL, options.server);
    if (!hub) return nullptr;
    auto net = std::make_shared<ZVRoomMoveHubNet>(QString(), RoomRegion::httpAsk(kHubSurveySeconds), *options.clock);
    return std::make_shared<ZVRoomMoveSignaling>(ZVRoomMoveSignaling::Options{
        .side = ZVRoomMoveSignaling::Side::artist, .hub = *hub, .net = std::move(net), .clock = options.clock});
}

ZVTalkConfig talkConfigFor(const LinkBackendOptions& options) {
    ZVTalkConfig config{.role = ZVTalkRole::artist,
                        .server = options.server,
                        .relayOnly = options.relayOnly,
                        .allowLoopback = options.allowLoopback,
                        .log = options.log};
    if (const auto& key = options.base.roomSecret) config.sealer = std::make_shared<ZVSignalSeal>(config.role, *key);
    return config;
}

} // namespace

LinkBackend::LinkBackend(LinkBackendOptions options)
    : joinURL_(options.joinURL),
      hub_(primaryHub(options.joinURL, options.server)),
      roomMode_(options.signaling != nullptr),
      log_(options.log),
      clock_(*options.clock),
      base_(options.base),
      signaling_(signalingFor(options)),
      moveSig_(std::dynamic_pointer_cast<ZVRoomMoveSignaling>(signaling_)),
      talk_(talkConfigFor(options), signaling_, clock_),
      local_(std::make_shared<ZVVLocalVideo>(*options.cameras, clock_)),
      cameras_(options.cameras),
      video_(ZVTalkRole::artist, local_, clock_),
      shared_(options.engine) {
    video_.log = log_;
    talk_.onPeerConnection =
        lifetime_.guard([this](const auto& connection) { video_.attachToPeerConnection(connection); });
    if (!moveSig_) return;
    moveSig_->onMove = [log = log_](const QString& oldHub, const QString& newHub) {
        log("разговор: переезд комнаты " + oldHub + " → " + newHub + " (движок тот же, досылка идёт)");
    };
}

LinkBackend::~LinkBackend() = default;

std::optional<QString> LinkBackend::primaryHub(const QString& joinURL, const std::optional<QString>& server) {
    const auto url = UrlParts::parse(joinURL);
    const auto named = url ? url->queryValue("server") : std::nullopt;
    QString hub = server.value_or(named.value_or(QString()));
    if (hub.isEmpty()) return std::nullopt;
    if (!hub.contains("://")) hub.prepend("https://");
    return ZVHubSignaling::baseFrom(hub) ? std::optional(hub) : std::nullopt;
}

bool LinkBackend::hasRoomKey() const {
    return base_.roomSecret && base_.roomSecret->size() == ZVRoomSecret::size;
}

CamLinkHost& LinkBackend::cams() {
    if (!cams_) cams_ = CamLinkHost::app(local_);
    return *cams_;
}

void LinkBackend::attach(Sink sink) {
    sink_ = std::move(sink);
    if (shared_) shared_->attach(sink_);
    if (netWatch_) return;
    netWatch_.emplace(
        std::nullopt, NetServicesWatch::kPeriodSeconds, [this](bool on) { report(SessionEvents::NetServices{on}); },
        clock_);
    netWatch_->start();
}

void LinkBackend::send(const PerformerCommand& command) {
    const auto keepAlive = weak_from_this().lock();
    if (std::holds_alternative<PerformerCommands::Join>(command)) {
        join();
    } else if (std::holds_alternative<PerformerCommands::Leave>(command)) {
        leave();
    } else if (const auto* camera = std::get_if<PerformerCommands::Camera>(&command)) {
        switchCamera(camera->on);
    } else if (EngineBackend* engine = anyEngine()) {
        engine->send(command);
    }
}

std::optional<MeterFrame> LinkBackend::meters() {
    EngineBackend* engine = anyEngine();
    return engine ? engine->meters() : std::nullopt;
}

void LinkBackend::setAnalyzer(bool on) {
    if (EngineBackend* engine = anyEngine()) engine->setAnalyzer(on);
}

void LinkBackend::join() {
    if (stopped_ || timer_.isActive()) return;
    report(SessionEvents::Linked{false});
    showMyName();
    listenToTalkAndVideo();
    if (roomMode_) {
        talk_.start();
        log_("вход в разговор поверх новой комнаты");
    } else {
        joinHub();
    }
    cams().openSession();
    timer_ = clock_.every(kTickSeconds, [this] { tick(); });
}

void LinkBackend::listenToTalkAndVideo() {
    talk_.onState = [this](ZVTalkLink link, ZVTalkRoute route) { talkState(link, route); };
    talk_.onPeer = [this](bool present) { peerChanged(present); };
    talk_.onApp = [this](const Json& message) { app(message); };
    video_.onRemoteState = [this](ZVVState state, int) { reportRemoteState(state); };
    video_.onRemoteShare = [this](QRectF screen, QRectF face) { reportRemoteShare(screen, face); };
}

void LinkBackend::joinHub() {
    if (const auto error = talk_.joinWithURL(HubInviteLink::withoutSecret(joinURL_))) {
        log_("приглашение не открылось: " + error->text());
    } else {
        log_("вход по приглашению (сервер " + UrlParts::hostOf(hub_.value_or(QString())).value_or("-") + ")");
    }
}

void LinkBackend::leave() {
    if (std::exchange(stopped_, true)) return;
    callOnce(onLeave);
    timer_.cancel();

    if (shared_) {
        shared_->detachSession();
        shared_->detachSink();
    } else if (engine_) {
        engine_->send(PerformerCommands::Leave{});
    }
    engine_.reset();

    if (const auto bye = std::exchange(roomBye, {})) byeTask_ = tasks_.share(bye());
    talk_.stop();
    video_.detach();
    if (cams_) cams_->stop();
    cameraRequest_.renew();
    cameraWanted_ = false;
    local_->stop();
}

void LinkBackend::report(const SessionEvent& event) const {
    if (const Sink sink = sink_) sink(event);
}

} // namespace zv
