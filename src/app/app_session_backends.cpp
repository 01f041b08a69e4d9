// Which backend the model runs on, and the engine that monitors outside sessions.

#include "app/app_session.h"
#include "session/wiring/audio_wiring.h"

namespace zv {

bool AppSession::isIdle() const {
    // A start with `--join` holds the main screen back only while its link leads somewhere: a session, or a card.
    const bool joinUnderWay = args.contains("--join") && !wentHome && guest.isActive();
    return !engine() && !link() && fake() && !fake()->demo && !hasSavedResume && !joinUnderWay;
}

void AppSession::chooseFirstBackend(const QProcessEnvironment& environment) {
    if (auto direct = EngineConfig::from(args, environment, defaults)) {
        startDirectSession(std::move(*direct));
    } else {
        startDemoOrIdle(environment);
    }
}

void AppSession::startDemoOrIdle(const QProcessEnvironment& environment) {
    constexpr const char* kProducerVariable = "PERFORMER_PRODUCER";
    const bool demo = args.contains("--demo") || environment.contains(kProducerVariable);
    const QString producer = demo ? environment.value(kProducerVariable, FakeBackend::sampleName) : QString();
    fake = std::make_shared<FakeBackend>(producer, std::nullopt, demo);
    fake()->demo = demo;
    // The demonstration shows the camera button as a session with this computer's cameras does.
    fake()->camerasFound = [this] { return !settingsState.cameras->empty() || cameraPreview.synthetic; };
    setModel(makeModel(fake()));
}

void AppSession::startDirectSession(EngineConfig config) {
    engine =
        std::make_shared<EngineBackend>(withPreferences(std::move(config)), EngineBackendOptions{.watchNet = true});
    // The window comes up at once, and a start whose device goes waits for it as the monitoring engine's does.
    engine()->offMain = true;
    setModel(simulatesCard() ? makeModel(engine()) : AudioWiring::session(audio, engine(), args, defaults));
    watchDisk();
}

void AppSession::startSound() {
    const auto monitoring = std::make_shared<EngineBackend>(linkBase());
    monitoring->offMain = true;
    monitoring->setVisible(ZVIdleGovernor::shared().visible());
    if (!simulatesCard()) AudioWiring::bind(audio, monitoring, args);
    sound = monitoring;
    tellIdleOfRoomToRecord();
    monitoring->send(PerformerCommands::Join{});
    log("sound: own monitoring without a session (R657)");
}

void AppSession::tellIdleOfRoomToRecord() {
    const std::shared_ptr<EngineBackend> monitoring = sound();
    if (!monitoring) return;
    // Until a session takes the engine over, and again once it gives it back (a join may have started it), the idle
    // screen is the one to tell that it cannot record.
    if (idleModel) idleModel->roomNeededGB = monitoring->roomNeededGB();
    monitoring->attach(lifetime_.guard([this](const SessionEvent& event) {
        const auto* room = std::get_if<SessionEvents::NoRoomToRecord>(&event);
        if (room && idleModel) idleModel->roomNeededGB = room->neededGB;
    }));
}

EngineConfig AppSession::linkBase() const {
    return withPreferences(EngineConfig::local(args, defaults));
}

EngineConfig AppSession::withPreferences(EngineConfig config) const {
    const PerformerPrefs::EngineFolders folders = prefs.engineFolders();
    config.bbLimitGB = gb(prefs.bbLimit());
    config.bbPickDir = folders.pick;
    config.bbPrevDirs = folders.previous;
    return simulatesCard() ? config : AudioWiring::configured(config, audio.resolved(), audio.choice(), args);
}

std::shared_ptr<SessionModel> AppSession::makeModel(std::shared_ptr<SessionBackend> backend) {
    return SessionModel::make(std::move(backend), ParamTable::standard(), systemClock(), &defaults);
}

void AppSession::setModel(std::shared_ptr<SessionModel> next) {
    next->metersPre = prefs.metersPre();
    next->awdl = awdl;
    next->noteImages()->setLog(ZVAppLog::line);
    // The items read whichever model is current; each new one must report its changes too.
    next->onProfileChange = profileHook_;
    model = std::move(next);
}

} // namespace zv
