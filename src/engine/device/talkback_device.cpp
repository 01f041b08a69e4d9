#include "engine/device/talkback_device.h"

namespace zv {
namespace {

constexpr double kCheckIntervalSeconds = 1;

void close(zv_tkdev& device) {
    if (device.open) device.hal.close();
    device.open = false;
}

bool tkd_open(zv_tkdev& device) {
    device.ring.discard();
    double rate = 0;
    if (device.hal.open(device, device.uid, device.channel, rate) != 0) return false;
    device.open = true;
    if (!(rate > 0)) {
        close(device);
        return false;
    }
    device.rate = rate;
    ++device.generation;
    return true;
}

void markLost(zv_tkdev& device) {
    close(device);
    device.lost = true;
    ++device.timesLost;
}

} // namespace

zv_tkdev::~zv_tkdev() {
    close(*this);
}

std::unique_ptr<zv_tkdev> zv_tkdev_new(const std::string& uid, int channel, const zv_tkdev_hal& hal, zv_log* log,
                                       double nowSeconds) {
    if (uid.empty() || channel < 1 || !hal.present || !hal.open || !hal.close) return nullptr;
    auto device = std::make_unique<zv_tkdev>();
    device->hal = hal;
    device->log = log;
    device->uid = uid;
    device->channel = channel;
    device->nextCheckSeconds = nowSeconds + kCheckIntervalSeconds;
    if (hal.present(uid, channel) && tkd_open(*device)) {
        zv_logf(
            log,
            "talkback: отдельное устройство UID=%s, вход %d, %.0f Гц → 48000 (своим пересчётом); capture-кольцо записи разговором не читается",
            uid.c_str(), channel, device->rate.load());
    } else {
        markLost(*device);
        zv_logf(
            log,
            "talkback: устройство UID=%s (вход %d) НЕТ — talkback молчит, запись идёт; жду его (проверка раз в 1 с)",
            uid.c_str(), channel);
    }
    return device;
}

void zv_tkdev_free(std::unique_ptr<zv_tkdev>& device) {
    device.reset();
}

void zv_tkdev_feed(zv_tkdev& device, std::span<const float> samples) noexcept {
    device.overflows += samples.size() - device.ring.write(samples);
    device.samplesFed += samples.size();
}

bool zv_tkdev_check(zv_tkdev& device, double nowSeconds) {
    if (nowSeconds < device.nextCheckSeconds) return device.lost;
    device.nextCheckSeconds = nowSeconds + kCheckIntervalSeconds;
    const bool present = device.hal.present(device.uid, device.channel);
    if (present && device.lost && tkd_open(device)) {
        device.lost = false;
        ++device.timesBack;
        zv_logf(device.log, "talkback: устройство UID=%s снова на месте (вход %d, %.0f Гц) — talkback идёт",
                device.uid.c_str(), device.channel, device.rate.load());
    } else if (!present && !device.lost) {
        markLost(device);
        zv_logf(device.log, "talkback: устройство UID=%s ПРОПАЛО — talkback молчит, запись идёт", device.uid.c_str());
    }
    return device.lost;
}

bool zv_tkdev_lost(const zv_tkdev& device) noexcept {
    return device.lost;
}

zv_log* zv_tkdev_log(const zv_tkdev& device) noexcept {
    return device.log;
}

zv_tkdev_statistics zv_tkdev_stats(const zv_tkdev& device) {
    return {.rate = device.rate,
            .samplesFed = device.samplesFed,
            .timesLost = device.timesLost,
            .timesBack = device.timesBack,
            .overflows = device.overflows,
            .lost = device.lost,
            .channel = device.channel,
            .uid = device.uid};
}

} // namespace zv
