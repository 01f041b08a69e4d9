#include "engine/link/stack_chooser.h"

#include <cerrno>
#include <string_view>

namespace zv {
namespace {

constexpr std::uint32_t kFailuresPerReminder = 60;

const char* permissionHint(int error) {
    if (error != EPERM && error != EHOSTUNREACH) return "";
    return "; если сеть исправна (nc до A проходит) — это запрет macOS «Локальная сеть»: System Settings → Privacy & Security → Local Network → DIRuzozo";
}

} // namespace

int zv_net_mode_parse(const char* text) {
    const std::string_view name = text ? text : "auto";
    if (name == "auto") return ZV_NET_AUTO;
    if (name == "nw") return ZV_NET_NW;
    return name == "bsd" ? ZV_NET_BSD : -1;
}

const char* zv_net_path_name(int mode) {
    if (mode == ZV_NET_NW) return "Network.framework";
    return mode == ZV_NET_BSD ? "BSD" : "auto";
}

void zv_np_init(zv_netpath& chooser, int mode) {
    chooser = {.mode = mode, .current = mode == ZV_NET_BSD ? ZV_NET_BSD : ZV_NET_NW};
}

void zv_np_result(zv_netpath& chooser, bool ok) {
    if (ok) {
        chooser.last_ok = chooser.current;
    } else if (chooser.mode == ZV_NET_AUTO) {
        chooser.current = chooser.current == ZV_NET_NW ? ZV_NET_BSD : ZV_NET_NW;
    }
}

void zv_net_conn_fail(zv_log* log, const std::string& target, int err, zv_fail_run& run) {
    ++run.count;
    const std::string text = connectionErrorText(err);
    if (err != run.last_err) {
        zv_logf(log, "connect к %s: отказ — %s (errno %d)%s", target.c_str(), text.c_str(), err, permissionHint(err));
    } else if (run.count % kFailuresPerReminder == 0) {
        zv_logf(log, "connect к %s: всё ещё отказ — %s (errno %d), попыток подряд %u", target.c_str(), text.c_str(),
                err, run.count);
    }
    run.last_err = err;
}

void zv_net_conn_ok(zv_log* log, const std::string& target, zv_fail_run& run) {
    if (run.count > 0) {
        zv_logf(log, "connect к %s: прошёл после %u отказов (последний — %s)", target.c_str(), run.count,
                connectionErrorText(run.last_err).c_str());
    }
    run = {};
}

void zv_net_log_vo(zv_log* log, const zv_xc& xc, const char* detail) {
    if (xc.vo == kVoiceClassSet) return zv_logf(log, "класс VO: да (%s)", detail);
    const std::string why = xc.vo == 0 ? "не выставлялся" : connectionErrorText(-xc.vo);
    zv_logf(log, "класс VO: нет (errno %d, %s; %s) — соединение идёт без него", -xc.vo, why.c_str(), detail);
}

} // namespace zv
