#include "engine/session/audio/audio_watch.h"
#include "engine/util/cycle_code.h"

#include <utility>

namespace zv::audio {

ZV_TURN_CODE void AudioWatch::step(Ticks now) {
    if (eachSecond_.isDue(now)) {
        logOwnVoiceChange();
        path_.checkDevices();
    }
    if (eachTenSeconds_.isDue(now)) path_.card().logNewOverloads();
}

void AudioWatch::logOwnVoiceChange() {
    const std::array voice = {params_[Param::voice], params_[Param::mute_voice], params_[Param::comp]};
    if (std::exchange(loggedVoice_, voice) == voice) return;
    const auto [level, muted, compression] = voice;
    zv_logf(log_, "свой голос в ушах: param voice %.3f, mute_voice %s, comp %.3f", level, muted > 0.5F ? "on" : "off",
            compression);
}

} // namespace zv::audio
