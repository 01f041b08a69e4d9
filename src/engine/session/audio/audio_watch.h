#pragma once

#include "engine/params/realtime_params.h"
#include "engine/session/audio/audio_path.h"
#include "engine/util/interval.h"

#include <array>
#include <optional>

namespace zv::audio {

/// Logs on behalf of the audio callback, which may not: what the performer's own voice is set to, overloads,
/// and devices that come and go. The blackbox thread runs it on the side.
class AudioWatch {
public:
    AudioWatch(AudioPath& path, const RealtimeParams& params, zv_log* log) : path_(path), params_(params), log_(log) {}

    void step(Ticks now);

private:
    void logOwnVoiceChange();

    AudioPath& path_;
    const RealtimeParams& params_;
    zv_log* log_;
    Interval eachSecond_{1};
    Interval eachTenSeconds_{10};
    std::optional<std::array<float, 3>> loggedVoice_;
};

} // namespace zv::audio
