#pragma once

#include "session/audio/performer_audio.h"
#include "ui/screens/texts/l10n.h"

namespace zv::AudioBannerText {

/// The one line that tells of a lost or missing audio device.
[[nodiscard]] inline std::optional<QString> text(const std::optional<PerformerAudio::Banner>& banner, const L10n& t) {
    if (!banner) return std::nullopt;
    using enum PerformerAudio::Banner::Kind;
    switch (banner->kind) {
    case lost: return t(AK::au_banner_lost, {{"dev", banner->name}});
    case inputLost: return t(AK::au_banner_in_lost, {{"dev", banner->name}});
    case noDevice: return t(AK::au_banner_none);
    case noInput: return t(AK::au_banner_in_none);
    }
}

} // namespace zv::AudioBannerText
