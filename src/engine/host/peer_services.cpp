#include "engine/host/peer_services.h"

#include "engine/util/format.h"
#include "os/network.h"
#include "os/wifi.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace zv {
namespace {

constexpr double kDefaultPeriodSeconds = 5;
/// Reserved for documentation, so that it is routed as the internet at large is.
constexpr const char* kAnyInternetHost = "192.0.2.1";

/// A preference, and the value at which it switches its service off.
struct OffSwitch {
    const char* domain;
    const char* key;
    bool currentHost;
    const char* offValue;
};

constexpr OffSwitch kAirDrop{"com.apple.sharingd", "DiscoverableMode", false, "Off"};
constexpr OffSwitch kHandoffSending{"com.apple.coreservices.useractivityd", "ActivityAdvertisingAllowed", true, "0"};
constexpr OffSwitch kHandoffReceiving{"com.apple.coreservices.useractivityd", "ActivityReceivingAllowed", true, "0"};
constexpr OffSwitch kAirPlay{"com.apple.controlcenter", "AirplayRecieverEnabled", true, "0"};
constexpr OffSwitch kUniversalControl{"com.apple.universalcontrol", "Disable", true, "1"};

/// Linux has none of these services. Saying nothing would count as "on" and warn every Wi-Fi user about them.
std::optional<std::string> sys_pref(const std::string& domain, const std::string& key, bool) {
    for (const OffSwitch& known : {kAirDrop, kHandoffSending, kHandoffReceiving, kAirPlay, kUniversalControl}) {
        if (domain == known.domain && key == known.key) return known.offValue;
    }
    return std::nullopt;
}

std::string hostOf(const std::string& peer) {
    if (peer.starts_with('[')) return peer.substr(1, peer.find(']') - 1);
    return std::ranges::count(peer, ':') == 1 ? peer.substr(0, peer.find(':')) : peer;
}

std::optional<std::string> sys_route_if(const std::string& peer) {
    if (auto interface = os::interfaceToward(hostOf(peer))) return interface;
    return os::interfaceToward(kAnyInternetHost);
}

bool sys_is_wifi(const std::string& interface) {
    return std::ranges::count(os::wifiInterfaceNames(), interface) > 0;
}

bool sys_awdl_up() {
    return awdlInterfaceState().value_or(false);
}

zv_aw_src hooksOrSystem(const zv_aw_src* hooks) {
    return hooks ? *hooks : zv_aw_src{sys_pref, sys_route_if, sys_is_wifi, sys_awdl_up};
}

unsigned readServices(const zv_aw_src& source) {
    const auto isOn = [&](const OffSwitch& service) {
        return !source.pref || source.pref(service.domain, service.key, service.currentHost) != service.offValue;
    };
    unsigned services = 0;
    if (isOn(kAirDrop)) services |= kAwAirDrop;
    if (isOn(kHandoffSending) || isOn(kHandoffReceiving)) services |= kAwHandoff;
    if (isOn(kAirPlay)) services |= kAwAirPlayReceiver;
    if ((services & kAwHandoff) && isOn(kUniversalControl)) services |= kAwUniversalControl;
    return services;
}

std::string linkText(unsigned state, const std::string& interface) {
    if (!(state & kAwRouteKnown)) return "путь не узнан";
    return (state & kAwRouteIsWifi ? "Wi-Fi" : "не Wi-Fi") + (interface.empty() ? "" : " (" + interface + ")");
}

const char* adviceText(unsigned state) {
    if (!(state & kAwServices)) return "";
    if (!(state & kAwRouteIsWifi)) return " → не Wi-Fi: не мешает";
    return " → подсказка «выключить AirDrop, Handoff и AirPlay Receiver на время сессии»";
}

} // namespace

std::optional<bool> awdlInterfaceState() {
    const std::optional<os::LinkState> awdl = os::linkState("awdl0");
    if (!awdl) return std::nullopt;
    return awdl->up && awdl->running;
}

unsigned zv_aw_read(const zv_aw_src* hooks, const std::string& peer) {
    const zv_aw_src source = hooksOrSystem(hooks);
    unsigned state = readServices(source);
    if (const std::optional<std::string> interface = zv_aw_route_name(&source, peer)) {
        state |= kAwRouteKnown;
        if (source.is_wifi && source.is_wifi(*interface)) state |= kAwRouteIsWifi;
    }
    if (source.awdl_up && source.awdl_up()) state |= kAwAwdlUp;
    return state;
}

std::optional<std::string> zv_aw_route_name(const zv_aw_src* hooks, const std::string& peer) {
    const zv_aw_src source = hooksOrSystem(hooks);
    return source.route_if ? source.route_if(peer) : std::nullopt;
}

std::string zv_aw_str(unsigned state, const std::string& interface) {
    const auto onOrOff = [state](unsigned service) { return state & service ? "ВКЛ" : "выкл"; };
    return formatted("AirDrop %s, Handoff %s, приёмник AirPlay %s, Universal Control %s; связь: %s; awdl0 %s%s",
                     onOrOff(kAwAirDrop), onOrOff(kAwHandoff), onOrOff(kAwAirPlayReceiver),
                     onOrOff(kAwUniversalControl), linkText(state, interface).c_str(),
                     state & kAwAwdlUp ? "поднят" : "нет", adviceText(state));
}

struct zv_aw_watch {
    zv_log* log;
    std::string tag;
    std::string peer;
    zv_aw_src hooks;
    std::chrono::duration<double> period;

    std::atomic<unsigned> state{0};
    std::mutex mutex;
    std::condition_variable stopRequested;
    bool stopping = false;
    std::thread thread;
};

namespace {

/// False when the watch is to end.
bool waitOnePeriod(zv_aw_watch& watch) {
    std::unique_lock lock(watch.mutex);
    return !watch.stopRequested.wait_for(lock, watch.period, [&] { return watch.stopping; });
}

// awdl0 goes up and down all day, so that alone is not worth a line.
void wthread(zv_aw_watch& watch) {
    std::optional<unsigned> logged;
    do {
        const unsigned state = zv_aw_read(&watch.hooks, watch.peer);
        if ((state & ~kAwAwdlUp) != logged) {
            const std::string interface = zv_aw_route_name(&watch.hooks, watch.peer).value_or("");
            zv_logf(watch.log, "СЕТЬ-СЛУЖБЫ (%s): %s — %s", watch.tag.c_str(), logged ? "изменилось" : "при старте",
                    zv_aw_str(state, interface).c_str());
            logged = state & ~kAwAwdlUp;
        }
        watch.state = state;
    } while (waitOnePeriod(watch));
}

} // namespace

zv_aw_watch_ptr zv_aw_watch_start(zv_log* log, const std::string& tag, const std::string& peer, const zv_aw_src* hooks,
                                  double periodSeconds) {
    const std::chrono::duration<double> period(periodSeconds > 0 ? periodSeconds : kDefaultPeriodSeconds);
    zv_aw_watch_ptr watch(new zv_aw_watch{log, tag, peer, hooksOrSystem(hooks), period});
    try {
        watch->thread = std::thread(wthread, std::ref(*watch));
    } catch (const std::system_error&) {
        return nullptr;
    }
    return watch;
}

void zv_aw_watch_stop(zv_aw_watch* watch) noexcept {
    if (!watch) return;
    {
        const std::lock_guard lock(watch->mutex);
        watch->stopping = true;
    }
    watch->stopRequested.notify_all();
    if (watch->thread.joinable()) watch->thread.join();
    delete watch;
}

unsigned zv_aw_watch_flags(const zv_aw_watch* watch) noexcept {
    return watch ? watch->state.load() : 0;
}

} // namespace zv
