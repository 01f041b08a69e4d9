// The engine's life, its sessions, and the card's sample rate.

#include "session/backend/engine_backend.h"

#include "runtime/background.h"
#include "services/placement/net_hosts.h"

namespace zv {

EngineBackend::EngineBackend(EngineConfig config, EngineBackendOptions options)
    : config_(std::move(config)),
      options_(std::move(options)),
      simulatedRate_(std::make_shared<std::atomic<std::uint32_t>>(zv_pc_cfg().sim_sr)) {
    forgetReportedStates();
}

EngineBackend::~EngineBackend() {
    if (launch_) *launch_->givenUp = true;
    holdActivity(false);
}

void EngineBackend::start() {
    if (launch_ && launch_->outcome == Launch::Outcome::discard) launch_->become(Launch::Outcome::startAfresh);
    if (running_ || launch_) return;
    const auto keepAlive = weak_from_this().lock();
    stopEngine(); // one that has stopped by itself
    if (running_ || launch_) return;

    if (!namesKnownNetwork(config_)) {
        startCode_ = start_code::badSettings;
        // No engine runs, as after a launch that failed, though none was made and nobody else is told.
        startFailed_ = true;
        reportFailedStart();
        return;
    }
    if (sessionAttached() && config_.lacksRequiredSecret()) {
        startCode_ = noSecretCode;
        return;
    }

    Launch next{config_};
    // Nobody could give up a wait on this thread: a device that goes during this start ends it.
    if (!offMain) *next.givenUp = true;
    auto launch = std::bind_front(launchEngine, config_, options_.talk ? options_.talk : sessionTalk_,
                                  EngineMapping::initParams(mix_), simulatedRate_, next.givenUp, options_.beforeCard);
    if (!offMain) return started(launch(), next);

    launch_ = std::move(next);
    tasks_.startNow([this, launch = std::move(launch), handover = launch_->handover]() mutable -> Task<> {
        co_await inBackground([launch = std::move(launch), handover] { handover->leave(launch()); });
        started(handover->take(), *std::exchange(launch_, std::nullopt));
    });
}

bool EngineBackend::abandonLaunch(std::chrono::milliseconds patience) {
    if (!launch_) return true;
    launch_->become(Launch::Outcome::discard);
    return launch_->handover->abandon(patience);
}

void EngineBackend::started(std::unique_ptr<StartedEngine> result, const Launch& launch) {
    using enum Launch::Outcome;
    const auto keepAlive = weak_from_this().lock();
    const bool wanted = launch.outcome == keep || launch.outcome == restart;
    // A restart gives up waiting for its card, and the start that follows tells how it went.
    if (wanted && (result->core || launch.outcome == keep)) startCode_ = result->code;

    if (!wanted || !result->core) {
        result.reset();
        restoreRate();
        if (launch.outcome == keep) startFailed_ = true;
        reportFailedStart();
        if (launch.outcome == restart || launch.outcome == startAfresh) start();
        if (const auto failed = onStartFailed; launch.outcome == keep && failed) failed();
        return;
    }

    engine_ = std::move(result);
    running_ = true;
    startFailed_ = false;
    reportFailedStart();
    if (launch.outcome == keep) catchUpWith(launch.config);
    retime();
    const Lifetime::Token current = thisEngine_.token();
    if (const auto tell = onCore) tell(true);
    if (launch.outcome == restart && !current.expired()) this->restart(config_);
}

void EngineBackend::catchUpWith(const EngineConfig& launched) {
    if (config_.talkGainDB != launched.talkGainDB) zv_pc_set_talk_gain_db(core(), config_.talkGainDB);
    if (config_.inGainDB != launched.inGainDB) zv_pc_set_in_gain_db(core(), config_.inGainDB);
    if (config_.inMonitorOff != launched.inMonitorOff) zv_pc_set_in_monitor(core(), !config_.inMonitorOff);
    if (config_.bbLimitGB != launched.bbLimitGB) zv_pc_set_bb_limit(core(), config_.bbLimitGB);

    if (!sessionAttached()) return;
    if (launched.connect.isEmpty()) {
        attachToCore();
    } else if ((config_.connect != launched.connect || config_.relayVia != launched.relayVia) &&
               !moveToRelay(config_.connect, config_.relayVia)) {
        config_.connect = launched.connect;
        config_.relayVia = launched.relayVia;
    }
}

void EngineBackend::stop(bool final) {
    const auto keepAlive = weak_from_this().lock();
    if (launch_) launch_->become(Launch::Outcome::discard);
    stopEngine();
    // Stopped on purpose, it has not failed; a start that follows tells how that one went.
    startFailed_ = false;
    reportFailedStart();
    if (!final) return;
    endFollowedRate();
    sendCardRate({});
}

void EngineBackend::stopEngine() {
    drain(); // so that what is queued still reaches its handlers
    timer_.cancel();
    holdActivity(false);
    running_ = false;
    for (const SessionEvent& again : {SessionEvent(SessionEvents::Linked{}), SessionEvent(SessionEvents::Format{})}) {
        reportedStates_.erase(again.index());
    }
    const SessionEvent noStall = SessionEvents::WifiStall{false};
    reportedStates_.insert_or_assign(noStall.index(), noStall);
    if (!engine_) return;

    engine_.reset();
    thisEngine_.renew();
    if (const auto tell = onCore) tell(false);
}

void EngineBackend::restart(EngineConfig next) {
    const auto keepAlive = weak_from_this().lock();
    const bool wasRunning = running_;
    if (!launch_) stopEngine();
    if (launch_ && launch_->outcome == Launch::Outcome::keep) launch_->become(Launch::Outcome::restart);

    const bool otherCard = next.device != config_.device || next.inputDevice != config_.inputDevice;
    config_ = std::move(next);
    if (otherCard || !followed_ || followed_->ended) endFollowedRate();
    if (otherCard && wasRunning) sendCardRate({});
    if (wasRunning) start();
}

bool EngineBackend::attachSession(Session session) {
    if (sessionAttached()) return false;
    if (EngineConfig{.roomSecret = session.roomSecret, .requireSecret = session.requireSecret}.lacksRequiredSecret()) {
        startCode_ = noSecretCode;
        return false;
    }
    config_.connect = std::move(session.connect);
    config_.relayToken = std::move(session.relayToken);
    config_.relayPlain = session.relayPlain;
    config_.relayVia = std::move(session.via);
    config_.roomSecret = std::move(session.roomSecret);
    config_.requireSecret = session.requireSecret;
    sessionTalk_ = std::move(session.talk);
    if (!engine_) return true;
    retime();
    return attachToCore();
}

bool EngineBackend::attachToCore() {
    if (coreAttach(core(), config_, sessionTalk_)) return true;
    clearSession();
    startCode_ = start_code::badSettings;
    return false;
}

void EngineBackend::detachSession() {
    if (!sessionAttached()) return;
    const auto keepAlive = weak_from_this().lock();
    drain();
    zv_pc_detach(core());
    clearSession();
    if (launch_ && !launch_->config.connect.isEmpty() && launch_->outcome != Launch::Outcome::discard) {
        launch_->become(Launch::Outcome::startAfresh);
    }
    if (!followed_) return;

    const bool wasRunning = running_;
    stopEngine();
    endFollowedRate();
    sendCardRate({});
    if (wasRunning) start();
}

void EngineBackend::clearSession() {
    config_.connect.clear();
    config_.relayPlain = false;
    config_.relayToken.reset();
    config_.relayVia.reset();
    config_.roomSecret.reset();
    sessionTalk_.reset();
    retime();
}

bool EngineBackend::switchRelay(const QString& connect, const std::optional<QString>& via) {
    if (engine_ && !moveToRelay(connect, via)) return false;
    config_.connect = connect;
    config_.relayVia = via;
    return true;
}

bool EngineBackend::moveToRelay(const QString& connect, const std::optional<QString>& via) {
    return zv_pc_relay_ru(core(), connect.toStdString(), via.value_or("").toStdString(), ZVNet::engineRU(connect)) == 0;
}

void EngineBackend::followRate(std::uint32_t rate, std::uint32_t cardRate) {
    const Lifetime::Token current = thisEngine_.token();
    sendCardRate(CardRate::switching(rate));
    if (current.expired() || !sessionAttached()) return;
    if (!followed_)
        followed_ = FollowedRate{
            {.device = config_.device, .inputDevice = config_.inputDevice, .simCard = config_.simCard}, cardRate};
    config_.setRate = rate;
    restart(config_);
}

void EngineBackend::endFollowedRate() {
    config_.setRate.reset();
    if (followed_) followed_->ended = true;
    if (!launch_) restoreRate();
}

void EngineBackend::restoreRate() {
    if (!followed_ || !followed_->ended) return;
    restoreCardRate(followed_->card, followed_->ownRate, simulatedRate_);
    followed_.reset();
}

} // namespace zv
