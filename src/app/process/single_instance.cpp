#include "app/process/single_instance.h"

namespace zv {
namespace {

struct Birth {
    pid_t pid;
    std::optional<double> date;

    [[nodiscard]] static Birth of(const RunningApp& app) { return {app.pid(), app.launchDate()}; }

    [[nodiscard]] bool precedes(const Birth& other) const {
        return date && other.date && date != other.date ? date < other.date : pid < other.pid;
    }
};

} // namespace

std::shared_ptr<RunningApp> SingleInstance::elder(const SelfIdentity& me, const RunningApps& running) {
    if (me.bundleID.value_or("").isEmpty()) return nullptr;
    std::shared_ptr<RunningApp> eldest;
    for (const auto& app : running.apps(*me.bundleID)) {
        const Birth birth = Birth::of(*app);
        if (birth.pid == me.pid || birth.pid <= 0 || !birth.precedes({me.pid, me.launchDate})) continue;
        if (!eldest || birth.precedes(Birth::of(*eldest))) eldest = app;
    }
    return eldest;
}

Launch::Outcome Launch::start(const SelfIdentity& me, const RunningApps& running, const std::function<void()>& runApp) {
    if (const auto elder = SingleInstance::elder(me, running)) {
        elder->activate();
        return {.handedOff = elder->pid()};
    }
    runApp();
    return {};
}

} // namespace zv
