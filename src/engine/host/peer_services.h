#pragma once

/// Peer-to-peer Wi-Fi (`awdl0`) takes the radio off its channel and puts spikes of delay on a Wi-Fi link.
/// This reads whether a service that uses it is on, and whether the way to the producer is Wi-Fi at all.

#include "engine/util/log.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zv {

inline constexpr unsigned kAwAirDrop = 0x01;
inline constexpr unsigned kAwHandoff = 0x02;
inline constexpr unsigned kAwAirPlayReceiver = 0x04;
inline constexpr unsigned kAwUniversalControl = 0x08;
inline constexpr unsigned kAwServices = 0x0F;
inline constexpr unsigned kAwRouteIsWifi = 0x10;
inline constexpr unsigned kAwRouteKnown = 0x20;
inline constexpr unsigned kAwAwdlUp = 0x40;

/// Where the state comes from. Any hook may be empty; a service whose preference is missing counts as on.
/// Below, null hooks mean the system's, and an empty peer means the internet at large.
struct zv_aw_src {
    std::function<std::optional<std::string>(const std::string& domain, const std::string& key, bool currentHost)> pref;
    std::function<std::optional<std::string>(const std::string& peer)> route_if;
    std::function<bool(const std::string& interface)> is_wifi;
    std::function<bool()> awdl_up;
};

[[nodiscard]] unsigned zv_aw_read(const zv_aw_src* hooks, const std::string& peer);
[[nodiscard]] std::optional<std::string> zv_aw_route_name(const zv_aw_src* hooks, const std::string& peer);

/// The state in words, for the log. The interface may be empty.
[[nodiscard]] std::string zv_aw_str(unsigned state, const std::string& interface);

/// Whether `awdl0` is up and running; nothing when there is no such interface.
[[nodiscard]] std::optional<bool> awdlInterfaceState();

/// A thread that reads the state every few seconds and logs each change.
struct zv_aw_watch;
void zv_aw_watch_stop(zv_aw_watch* watch) noexcept;

struct zv_aw_watch_stopper {
    void operator()(zv_aw_watch* watch) const noexcept { zv_aw_watch_stop(watch); }
};
using zv_aw_watch_ptr = std::unique_ptr<zv_aw_watch, zv_aw_watch_stopper>;

/// Copies the hooks. A period that is not positive means 5 s. Null when the thread cannot start.
[[nodiscard]] zv_aw_watch_ptr zv_aw_watch_start(zv_log* log, const std::string& tag, const std::string& peer,
                                                const zv_aw_src* hooks, double periodSeconds);

/// The latest state; 0 without a watch. Any thread.
[[nodiscard]] unsigned zv_aw_watch_flags(const zv_aw_watch* watch) noexcept;

} // namespace zv
