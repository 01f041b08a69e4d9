// The talkback device on PipeWire: a second card that only captures.

#include "engine/device/audio_card.h"
#include "engine/device/talkback_device.h"
#include "engine/util/frame_ring.h"

#include <algorithm>
#include <array>

namespace zv {
namespace {

void ca_cb(zv_tkdev& device, const IoBlock& block) noexcept {
    std::array<float, 256> run;
    for (std::span rest = block.input; !rest.empty();) {
        const std::size_t frames = std::min(run.size(), rest.size() / kStereo);
        for (std::size_t i = 0; i < frames; ++i) run[i] = rest[i * kStereo];
        zv_tkdev_feed(device, std::span(run).first(frames));
        rest = rest.subspan(frames * kStereo);
    }
}

bool ca_present(const zv_audio& card, const std::string& uid, int channel) {
    // A capture that lost its daemon or its rate counts as gone, which gets it reopened.
    if (card.stream && (!card.stream->connected() || card.counters.foreignRateCycles > 0)) return false;
    const std::optional<FoundAudioDevice> found = zv_audio_find(uid);
    return found && found->uid == uid && zv_audio_channels(found->id, true) >= channel;
}

int ca_open(zv_audio& card, zv_tkdev& device, const std::string& uid, int channel, double& rate) {
    // It may share a clock with the recording card, whose rate and buffer it must not overrule.
    card.followsGraph = true;
    if (zv_audio_open(card, uid, {}, {channel, 0}, device.log) != 0 || card.uid != uid ||
        zv_audio_start(card, [&device](const IoBlock& block) { ca_cb(device, block); }) != 0) {
        zv_audio_unbind(card);
        return -1;
    }
    rate = card.runningRate;
    return 0;
}

} // namespace

zv_tkdev_hal zv_tkdev_ca() {
    const auto card = std::make_shared<zv_audio>();
    return {.present = [card](const std::string& uid, int channel) { return ca_present(*card, uid, channel); },
            .open = [card](zv_tkdev& device, const std::string& uid, int channel,
                           double& rate) { return ca_open(*card, device, uid, channel, rate); },
            .close = [card] { zv_audio_unbind(*card); }};
}

} // namespace zv
