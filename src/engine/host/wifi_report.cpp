#include "engine/host/wifi_report.h"

#include "engine/host/peer_services.h"
#include "engine/util/clock.h"
#include "engine/util/format.h"

#include <array>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

namespace zv {
namespace {

constexpr double kWaitStepMs = 10;

/// The one report that may be in progress.
struct {
    std::atomic<bool> busy{false};
    std::mutex mutex;
    bool abandoned = false; ///< Its log may have been closed.
} runningReport;

const char* awdlText() {
    const std::optional<bool> isUp = awdlInterfaceState();
    if (!isUp) return "интерфейса awdl0 нет";
    return *isUp ? "awdl0 поднят (это ещё не занятость радио — службы ниже, R98)" : "awdl0 не поднят";
}

const char* bandText(int frequencyMhz) {
    if (os::wifiChannelNumber(frequencyMhz) == 0) return "?";
    if (frequencyMhz < 5000) return "2,4 ГГц";
    return frequencyMhz < 5925 ? "5 ГГц" : "6 ГГц";
}

const char* standardText(os::WifiStandard standard) {
    constexpr std::array kNames = {"нет", "a", "b", "g", "n", "ac", "ax", "be"};
    return kNames.at(static_cast<std::size_t>(standard));
}

void writeReport(zv_log* log, double roundTripMs) {
    std::string radio;
    zv_wifi_snapshot(radio);
    const std::string services = zv_aw_str(zv_aw_read(nullptr, ""), zv_aw_route_name(nullptr, "").value_or(""));
    {
        const std::lock_guard lock(runningReport.mutex);
        if (!runningReport.abandoned) {
            zv_logf(log, "СЕТЬ: rtt %.0f мс — состояние радио этой машины: %s; службы AWDL: %s", roundTripMs,
                    radio.c_str(), services.c_str());
        }
    }
    runningReport.busy = false;
}

void setAbandoned(bool abandoned) {
    const std::lock_guard lock(runningReport.mutex);
    runningReport.abandoned = abandoned;
}

} // namespace

std::string describeRadio(const os::WifiRadio& radio) {
    const std::string width = radio.channelWidthMhz != 0 ? std::to_string(radio.channelWidthMhz) : "?";
    // Many drivers report no noise floor, and a ratio to 0 dBm would mislead.
    const int signalToNoise = radio.noiseDbm != 0 ? radio.signalDbm - radio.noiseDbm : 0;
    return formatted(
        "Wi-Fi %s: %s, RSSI %d дБм, шум %d дБм (SNR %d), канал %d (%s МГц, %s), tx rate %.0f Мбит/с, мощность %d мВт, PHY 802.11%s",
        radio.interfaceName.c_str(), radio.powered ? "включён" : "ВЫКЛЮЧЕН", radio.signalDbm, radio.noiseDbm,
        signalToNoise, os::wifiChannelNumber(radio.frequencyMhz), width.c_str(), bandText(radio.frequencyMhz),
        radio.transmitRateMbps, radio.transmitPowerMilliwatts, standardText(radio.standard));
}

int zv_wifi_snapshot(std::string& text) {
    const auto radios = os::wifiRadios();
    const bool hasRadio = radios && !radios->empty();
    if (hasRadio) {
        text = describeRadio(radios->front());
    } else {
        text = radios ? "Wi-Fi: интерфейса нет" : "Wi-Fi: CoreWLAN недоступен";
    }
    text += formatted("; AWDL %s", awdlText());
    return hasRadio ? 0 : -1;
}

void zv_wifi_diag_cb(zv_log* log, double roundTripMs) {
    if (runningReport.busy.exchange(true)) return;
    setAbandoned(false);
    try {
        std::thread(writeReport, log, roundTripMs).detach();
    } catch (const std::system_error&) {
        runningReport.busy = false;
    }
}

void zv_wifi_wait(double limitSeconds) {
    const Ticks deadline = zv_now() + ticksFromSeconds(limitSeconds);
    while (runningReport.busy && zv_now() < deadline) zv_sleep_ms(kWaitStepMs);
    setAbandoned(true);
}

} // namespace zv
