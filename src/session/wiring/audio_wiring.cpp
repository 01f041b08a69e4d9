#include "session/wiring/audio_wiring.h"

namespace zv::AudioWiring {
namespace {

/// A hook that runs `call` on the engine while that exists, and otherwise gives an empty result.
template <class Call>
auto whileAlive(const std::shared_ptr<EngineBackend>& engine, Call call) {
    return [weak = std::weak_ptr(engine), call](const auto&... arguments) {
        using Result = decltype(std::invoke(call, *weak.lock(), arguments...));
        const auto alive = weak.lock();
        return alive ? std::invoke(call, *alive, arguments...) : Result();
    };
}

} // namespace

EngineConfig configured(const EngineConfig& config, const ZVAudioResolved& devices, const ZVAudioChoice& choice,
                        const QStringList& argv) {
    return config.with(devices, argv, choice.talkGainDB, choice.inGainDB, choice.inMonitorOn());
}

void bind(PerformerAudio& audio, const std::shared_ptr<EngineBackend>& engine, const QStringList& argv) {
    engine->onCore = audio.lifetime().guard([&audio](bool up) { up ? audio.engineStarted() : audio.engineStopped(); });
    engine->onStartFailed = audio.lifetime().guard([&audio] { audio.engineStartFailed(); });

    audio.apply = whileAlive(engine, [&audio, argv](EngineBackend& backend, const ZVAudioResolved& devices) {
        backend.restart(configured(backend.config(), devices, audio.choice(), argv));
    });
    audio.talkGain = whileAlive(engine, &EngineBackend::setTalkGainDB);
    audio.inGain = whileAlive(engine, &EngineBackend::setInGainDB);
    audio.inMonitor = whileAlive(engine, &EngineBackend::setInMonitor);
    audio.fact = whileAlive(engine, &EngineBackend::audioNow);
    audio.coreStarting = whileAlive(engine, &EngineBackend::starting);
    audio.opening = whileAlive(engine, [](const EngineBackend& backend) -> std::optional<PerformerAudio::Opening> {
        const EngineConfig* launched = backend.launching();
        if (!launched) return std::nullopt;
        return PerformerAudio::Opening{launched->device, launched->inputDevice};
    });
    audio.revive = whileAlive(engine, &EngineBackend::start);
}

std::shared_ptr<SessionModel> session(PerformerAudio& audio, const std::shared_ptr<EngineBackend>& engine,
                                      const QStringList& argv, UserDefaults& defaults) {
    bind(audio, engine, argv);
    return SessionModel::make(engine, ParamTable::standard(), systemClock(), &defaults);
}

} // namespace zv::AudioWiring
