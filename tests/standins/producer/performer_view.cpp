#include "standins/producer/performer_view.h"

#include "engine/control/param_messages.h"

#include <algorithm>

namespace zv::standin {

void PerformerView::noteStat(const zv_frame& frame) {
    zv_dec_stat(frame, stat.emplace());
    statExtras.resize(frame.payload.size() / sizeof(std::uint64_t));
    statExtras.resize(static_cast<std::size_t>(std::max(0, zv_dec_stat_x(frame, statExtras))));
}

void PerformerView::noteControl(const zv_ctl_msg& message) {
    const std::string name(message.name);
    if (message.op == control_op::rejected) {
        rejectedParams.push_back(name);
    } else if (message.op == control_op::state) {
        params[name] = paramValueOf(message);
        params[name].writer = static_cast<zv_pwriter>(message.origin);
    } else if (message.kind == ControlKind::list) {
        events[name].assign(message.list.begin(), message.list.begin() + message.listCount);
        if (name == "mute" && message.listCount >= 3) {
            microphoneOff[{static_cast<std::uint64_t>(message.list[0]), message.list[1]}] = message.list[2];
        }
    } else if (message.kind == ControlKind::integer) {
        events[name] = {message.integer};
    } else if (name == "blb") {
        blobLines.emplace_back(asText(message.data));
    }
}

} // namespace zv::standin
