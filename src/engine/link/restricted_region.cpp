#include "engine/link/restricted_region.h"

#include "engine/link/target.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

namespace zv {
namespace {

constexpr std::size_t kMaxHostBytes = 63;

struct HostWindow {
    std::string host;
    std::vector<Ticks> connects; ///< Oldest first.

    [[nodiscard]] Ticks newest() const { return connects.empty() ? 0 : connects.back(); }
};

// The link and the node probe share the limit, as the network that enforces it sees them both.
std::mutex ru_mu;
std::array<HostWindow, 16> ru_win;

double secondsToWait(HostWindow& window, Ticks now) {
    const Ticks span = ticksFromSeconds(kRestrictedWindowSeconds);
    std::erase_if(window.connects, [=](Ticks time) { return time + span <= now; });
    return window.connects.size() < kRestrictedConnects ? 0 : ticksToSeconds(window.connects.front() + span - now);
}

bool isLimited(std::string_view host) {
    return !host.empty() && host.size() <= kMaxHostBytes;
}

} // namespace

double zv_tls_ru_wait(std::string_view target, Ticks now) {
    const std::string_view host = hostOfTarget(target);
    if (!isLimited(host)) return 0;
    const std::scoped_lock lock(ru_mu);
    const auto window = std::ranges::find(ru_win, host, &HostWindow::host);
    return window == ru_win.end() ? 0 : secondsToWait(*window, now);
}

int zv_tls_ru_take(std::string_view target, Ticks now) {
    const std::string_view host = hostOfTarget(target);
    if (!isLimited(host)) return 0;
    const std::scoped_lock lock(ru_mu);
    auto window = std::ranges::find(ru_win, host, &HostWindow::host);
    if (window == ru_win.end()) {
        window = std::ranges::min_element(ru_win, {}, &HostWindow::newest);
        *window = {.host = std::string(host)};
    }
    if (secondsToWait(*window, now) > 0) {
        errno = EAGAIN;
        return -1;
    }
    window->connects.push_back(now);
    return 0;
}

const char* zv_tls_ru_desc(const zv_tls_opt* opt) {
    return opt && opt->on && opt->ru ? " — узел в РФ (R267): TCP+TLS 1.2, без QUIC, ≤ 3 подключений за 10 с" : "";
}

} // namespace zv
