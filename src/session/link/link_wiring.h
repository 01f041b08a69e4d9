#pragma once

#include "session/audio/performer_audio.h"
#include "session/link/link_backend.h"

namespace zv::AudioWiring {

/// For a link that starts an engine of its own: that engine runs on the performer's devices, other devices restart
/// it, and gains reach it at once. Either side may go away first.
void bind(PerformerAudio& audio, const std::shared_ptr<LinkBackend>& link, const QStringList& argv);

} // namespace zv::AudioWiring
