#include "session/link/link_wiring.h"

namespace zv::AudioWiring {
namespace {

EngineConfig onDevices(const EngineConfig& base, const ZVAudioResolved& devices, const ZVAudioChoice& choice,
                       const QStringList& argv) {
    return base.with(devices, argv, choice.talkGainDB, choice.inGainDB, std::nullopt);
}

} // namespace

void bind(PerformerAudio& audio, const std::shared_ptr<LinkBackend>& link, const QStringList& argv) {
    link->onEngine = audio.lifetime().guard([&audio](bool up) { up ? audio.engineStarted() : audio.engineStopped(); });
    link->prepare = [&audio, alive = audio.lifetime().token(), argv](const EngineConfig& base) {
        return alive.expired() ? base : onDevices(base, audio.resolved(), audio.choice(), argv);
    };

    const std::weak_ptr weakLink = link;
    const auto servingEngine = [weakLink] {
        const auto alive = weakLink.lock();
        return alive ? alive->engine() : nullptr;
    };
    audio.apply = [&audio, weakLink, argv](const ZVAudioResolved& devices) {
        if (const auto alive = weakLink.lock())
            alive->restartEngine(onDevices(alive->base(), devices, audio.choice(), argv));
    };
    audio.talkGain = [servingEngine](double db) {
        if (const auto engine = servingEngine()) engine->setTalkGainDB(db);
    };
    audio.inGain = [servingEngine](double db) {
        if (const auto engine = servingEngine()) engine->setInGainDB(db);
    };
    audio.fact = [servingEngine] {
        const auto engine = servingEngine();
        return engine ? engine->audioNow() : std::nullopt;
    };
    audio.revive = [servingEngine] {
        if (const auto engine = servingEngine(); engine && !engine->running()) engine->send(PerformerCommands::Join{});
    };
}

} // namespace zv::AudioWiring
