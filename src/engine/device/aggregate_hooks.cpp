// The aggregate on PipeWire. Devices that are linked to one node run on one clock, and the daemon corrects
// the drift of the others by itself; what is left for us is to remember the pair.

#include "engine/device/aggregate.h"
#include "engine/device/audio_hardware.h"

#include <cerrno>

namespace zv {
namespace {

std::vector<zv_agg_dev> ca_list() {
    std::vector<zv_agg_dev> listed;
    for (const HardwareDevice& device : AudioHardware::ofProcess().devices()) {
        const os::AudioDevice& description = device.description;
        listed.push_back({.uid = description.uid,
                          .name = description.name,
                          .in_ch = description.inputs.channels(),
                          .out_ch = description.outputs.channels(),
                          .is_agg = device.isAggregate(),
                          .clock = description.clockDomain});
    }
    return listed;
}

void reportOutputRate(const HardwareDevice& output, const os::AudioDevice& clock, zv_log* log) {
    const double ownRate = output.description.sampleRate;
    const double clockRate = clock.sampleRate;
    if (ownRate == clockRate || zv_audio_rate_ok(output.id, clockRate) != 0) return;
    zv_logf(log, "агрегат: выход %s не умеет %.0f Гц (у него %.0f) — пересчёт частоты на нём делает HAL (только слух)",
            output.description.uid.c_str(), clockRate, ownRate);
}

/// The daemon picks the clock by priority. It ranks inputs above outputs unless somebody configured it otherwise.
void warnIfOutputLeads(const os::AudioDevice& output, const os::AudioDevice& clock, zv_log* log) {
    const bool shareClock = clock.clockDomain != 0 && clock.clockDomain == output.clockDomain;
    if (shareClock || output.outputs.clockPriority < clock.inputs.clockPriority) return;
    zv_logf(
        log,
        "агрегат: ВНИМАНИЕ — priority.driver выхода %s (%d) не ниже, чем у входа %s (%d): PipeWire может взять часы с выхода, и дубль будет не бит в бит с картой",
        output.uid.c_str(), output.outputs.clockPriority, clock.uid.c_str(), clock.inputs.clockPriority);
}

int ca_create(const zv_agg_desc& description, zv_log* log) {
    AudioHardware& hardware = AudioHardware::ofProcess();
    const std::optional<HardwareDevice> clock = hardware.find(description.main_uid);
    AudioHardware::Aggregate aggregate{.name = description.name, .clockUid = description.main_uid};
    for (const zv_agg_desc::Sub& sub : description.sub) {
        const std::optional<HardwareDevice> part = hardware.find(sub.uid);
        if (!part || !clock) {
            zv_logf(log, "AudioHardwareCreateAggregateDevice: ошибка %d", ENODEV);
            return -1;
        }
        if (sub.drift) {
            reportOutputRate(*part, clock->description, log);
            warnIfOutputLeads(part->description, clock->description, log);
        }
        aggregate.partUids.push_back(sub.uid);
    }
    hardware.addAggregate(description.uid, std::move(aggregate));
    return 0;
}

int ca_destroy(const std::string& uid, zv_log*) {
    return AudioHardware::ofProcess().removeAggregate(uid) ? 0 : -1;
}

} // namespace

zv_agg_hal zv_agg_hal_ca() {
    return {.list = ca_list, .create = ca_create, .destroy = ca_destroy};
}

std::vector<AudioDeviceId> zv_agg_ca_subs(AudioDeviceId aggregate) {
    std::vector<AudioDeviceId> ids;
    const std::optional<HardwareDevice> device = AudioHardware::ofProcess().device(aggregate);
    if (!device || !device->isAggregate()) return ids;
    for (const os::AudioDevice& part : device->parts) {
        if (const auto found = zv_audio_find(part.uid)) ids.push_back(found->id);
    }
    return ids;
}

} // namespace zv
