#pragma once

/// Joins the performer's choice of devices to an engine. Either may go away first.

#include "session/audio/performer_audio.h"
#include "session/backend/engine_backend.h"
#include "session/model/session_model.h"

namespace zv::AudioWiring {

/// `config` on the given devices, with the performer's gains and monitoring, and then the command line's options.
[[nodiscard]] EngineConfig configured(const EngineConfig& config, const ZVAudioResolved& devices,
                                      const ZVAudioChoice& choice, const QStringList& argv);

/// From now on other devices restart the engine, gains and monitoring reach it at once, and `audio` hears
/// of its starts and stops.
void bind(PerformerAudio& audio, const std::shared_ptr<EngineBackend>& engine, const QStringList& argv);

/// Binds, and gives the model of a session directly over the engine.
[[nodiscard]] std::shared_ptr<SessionModel> session(PerformerAudio& audio, const std::shared_ptr<EngineBackend>& engine,
                                                    const QStringList& argv, UserDefaults& defaults);

} // namespace zv::AudioWiring
