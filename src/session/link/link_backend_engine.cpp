// Putting the session on an engine, and keeping it there.

#include "services/talk/audio/probe.h"
#include "session/link/link_backend.h"

namespace zv {
namespace {

QString routeText(const EngineInvite& invite) {
    if (!invite.relayToken) return "напрямую " + invite.connect;
    return (invite.relayPlain ? "через релей (открытый TCP) " : "через релей (TLS) ") + invite.connect;
}

QString channelsText(const ChannelPair& channels) {
    return QString("[%1, %2]").arg(channels[0]).arg(channels[1]);
}

} // namespace

void LinkBackend::takeInvite(const EngineInvite& invite) {
    if (engine_) {
        if (invite_ && invite.succeeds(*invite_)) switchRelay(invite);
        return;
    }
    invite_ = invite;
    shared_ ? attachToSharedEngine() : startOwnEngine();
}

void LinkBackend::switchRelay(const EngineInvite& invite) {
    if (invite.hasRouteOf(*invite_)) {
        invite_ = invite;
    } else if (engine_->switchRelay(invite.connect, invite.via)) {
        invite_ = invite;
        log_("движок: смена узла (выбор " + QString::number(*invite.gen) + ") → " + invite.connect +
             (invite.via ? " через узел " + *invite.via : QString()));
    } else {
        log_("движок: смена узла отвергнута ядром (" + invite.connect + ")");
    }
}

void LinkBackend::attachToSharedEngine() {
    engine_ = shared_;
    log_("движок: " + routeText(*invite_) + " — в идущее ядро (R657)");
    listenToEngine();
    if (stopped_) return;

    const bool attached = shared_->attachSession({.connect = invite_->connect,
                                                  .relayToken = invite_->relayToken,
                                                  .relayPlain = invite_->relayPlain,
                                                  .via = invite_->via,
                                                  .roomSecret = base_.roomSecret,
                                                  .requireSecret = requireSecret,
                                                  .talk = talkHooks()});
    // Joining again is what the performer is told to do once the disk has room: the engine that was refused for
    // want of it tries anew, with the session.
    if (attached && shared_->roomNeededGB()) shared_->start();
    if (attached) return;
    log_("сессия не встроилась в ядро (код " + QString::number(shared_->startCode()) + ")");
    engine_.reset(); // so that the tick asks again
    reportKeyProblem(shared_->startCode());
}

void LinkBackend::startOwnEngine() {
    const auto engine = std::make_shared<EngineBackend>(forSession(prepare(base_)),
                                                        EngineBackendOptions{.talk = talkHooks(), .clock = &clock_});
    engine_ = engine;
    log_("движок: " + routeText(*invite_));
    engine->onCore = lifetime_.guard([this](bool up) { onEngine(up); });
    listenToEngine();
    if (stopped_) return;

    engine->send(PerformerCommands::Join{});
    reportIfNotRunning(*engine);
}

void LinkBackend::listenToEngine() {
    engine_->onBlobLine = lifetime_.guard([this](const QString& line) {
        if (onBlobLine) onBlobLine(line);
    });
    if (sink_) engine_->attach(sink_);
    if (invite_->you && shownName_.isEmpty()) report(SessionEvents::Me{*invite_->you});
}

EngineConfig LinkBackend::forSession(EngineConfig config) const {
    config.requireSecret = requireSecret;
    config.connect = invite_->connect;
    config.relayToken = invite_->relayToken;
    config.relayPlain = invite_->relayPlain;
    config.relayVia = invite_->via;
    return config;
}

// The hooks share the audio device, so the engine's talk thread may outlive the talk session.
TalkHooks LinkBackend::talkHooks() const {
    const auto pull = [device = talk_.audioDevice()](auto block) {
        const bool delivered = zvt_pull(device.get(), block.data()) == 1;
        if (delivered) zvt_probe_block(false, block.data());
        return delivered;
    };
    const auto push = [device = talk_.audioDevice()](auto block) {
        zvt_probe_block(true, block.data());
        zvt_push(device.get(), block.data());
    };
    return {.pull = pull, .push = push};
}

void LinkBackend::restartEngine(EngineConfig base) {
    const auto keepAlive = weak_from_this().lock();
    base.connect = base_.connect;
    base.relayToken = base_.relayToken;
    base.roomSecret = base_.roomSecret;
    base_ = std::move(base);
    const auto engine = engine_;
    if (!engine || !invite_) return;

    log_("движок: заново — звук " + base_.device.value_or("-") + ", вход " + channelsText(base_.inCh) + ", выход " +
         channelsText(base_.outCh) + ", буфер " +
         (base_.bufferFrames ? QString::number(*base_.bufferFrames) : "как у устройства"));
    engine->restart(forSession(base_));
    reportIfNotRunning(*engine);
}

void LinkBackend::reportIfNotRunning(const EngineBackend& engine) const {
    if (engine.running() || engine.starting()) return;
    log_("ядро не запустилось (код " + QString::number(engine.startCode()) + ")");
    reportKeyProblem(engine.startCode());
}

void LinkBackend::reportKeyProblem(int startCode) const {
    if (startCode == EngineBackend::noSecretCode && onKeyProblem) onKeyProblem();
}

void LinkBackend::setBlackBoxLimit(BlackBoxLimit limit) {
    base_.bbLimitGB = gb(limit);
    if (engine_) engine_->setBlackBoxLimit(limit);
}

void LinkBackend::setRecordingFolders(const std::optional<QString>& pick, const QStringList& previous) {
    base_.bbPickDir = pick;
    base_.bbPrevDirs = previous;
    if (engine_) engine_->setRecordingFolders(pick, previous);
}

} // namespace zv
