// Reading and setting a card's rate from outside a running engine.

#include "engine/device/audio_device.h"
#include "engine/session/audio/simulated_card.h"
#include "engine/session/engine.h"
#include "engine/util/saturate.h"

namespace zv {

std::uint32_t zv_pc_card_rate(const zv_pc_cfg& config) {
    if (config.sim) return config.sim_card_sr ? config.sim_card_sr->load() : 0;
    const auto device = zv_audio_find(config.device);
    return device ? saturatingRound<std::uint32_t>(zv_audio_sr(device->id)) : 0;
}

int zv_pc_card_rate_set(const zv_pc_cfg& config, std::uint32_t rate) {
    if (config.sim) {
        if (!config.sim_card_sr || !audio::simulatedCardSupports(config, rate)) return -1;
        *config.sim_card_sr = rate;
        return 0;
    }
    const auto output = zv_audio_find(config.device);
    if (!output) return -1;
    if (const int error = zv_audio_set_sr(output->id, rate); error != 0) return error;
    const auto input = config.in_device.empty() ? std::nullopt : zv_audio_find(config.in_device);
    return input && input->id != output->id ? zv_audio_set_sr(input->id, rate) : 0;
}

} // namespace zv
