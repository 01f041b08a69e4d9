// What the CONTROL state tells the producer.

#include "engine/control/control_state.h"
#include "engine/control/param_messages.h"
#include "engine/util/cycle_code.h"

#include <algorithm>
#include <utility>

namespace zv {
namespace {

constexpr std::size_t kNotebookBytesPerMessage = 60000;

zv_ctl_msg performerEvent(std::string_view name, ControlKind kind) {
    return {.op = control_op::event, .origin = control_origin::performer, .name = name, .kind = kind};
}

zv_ctl_msg bytesEvent(std::string_view name, std::string_view bytes) {
    zv_ctl_msg message = performerEvent(name, ControlKind::bytes);
    message.data = asBytes(bytes);
    return message;
}

/// The whole lines that fit one message; a first line that is longer goes alone.
std::string_view leadingLines(std::string_view text) {
    if (text.size() <= kNotebookBytesPerMessage) return text;
    auto lineEnd = text.rfind('\n', kNotebookBytesPerMessage - 1);
    if (lineEnd == std::string_view::npos) lineEnd = text.find('\n');
    return lineEnd == std::string_view::npos ? text : text.substr(0, lineEnd + 1);
}

} // namespace

ZV_SESSION_ROUND_CODE void ControlState::flush() {
    const std::lock_guard lock(mutex_);
    flushParameters();
    flushMutes();
    flushNotebook();
    flushAwdl();
}

ZV_SESSION_ROUND_CODE bool ControlState::hasOutput() const {
    const std::lock_guard lock(mutex_);
    const bool muteUntold = std::ranges::any_of(
        mutes_.intervals, [](const MuteTable::Interval& interval) { return interval.endSent != interval.endTag; });
    return fullStateDue_ || unsent_.any() || muteUntold || !zv_nt_out(notebook_).empty() ||
           (awdl_ >= 0 && awdlSent_ != awdl_) || sideChannel_.nextOutgoing() != nullptr;
}

ZV_SESSION_ROUND_CODE void ControlState::sendOneSideLine() {
    const std::lock_guard lock(mutex_);
    const std::string* line = sideChannel_.nextOutgoing();
    if (line && send(bytesEvent("blb", *line))) sideChannel_.markSent();
}

std::uint32_t ControlState::takeMessageId() {
    const std::lock_guard lock(mutex_);
    return ++nextMessageId_;
}

bool ControlState::send(zv_ctl_msg message) {
    message.id = nextMessageId_ + 1;
    if (!sender_(message)) return false;
    ++nextMessageId_;
    return true;
}

void ControlState::sendState(Param param) {
    unsent_.reset(indexOf(param));
    send(paramMessage(control_op::state, definitionOf(param).name, values_[indexOf(param)]));
}

ZV_SESSION_ROUND_CODE void ControlState::flushParameters() {
    if (fullStateDue_) unsent_.set();
    for (std::size_t index = 0; unsent_.any(); ++index) {
        if (unsent_[index]) sendState(static_cast<Param>(index));
    }
    if (std::exchange(fullStateDue_, false)) send({.op = control_op::snapshot, .name = "snapshot"});
}

ZV_SESSION_ROUND_CODE void ControlState::flushMutes() {
    for (MuteTable::Interval& interval : mutes_.intervals) {
        if (interval.endSent == interval.endTag) continue;
        zv_ctl_msg message = performerEvent("mute", ControlKind::list);
        message.list = {static_cast<std::int64_t>(mutes_.session), interval.startTag, interval.endTag};
        message.listCount = 3;
        if (send(message)) interval.endSent = interval.endTag;
    }
}

ZV_SESSION_ROUND_CODE void ControlState::flushNotebook() {
    for (;;) {
        const std::string_view lines = leadingLines(zv_nt_out(notebook_));
        if (lines.empty() || !send(bytesEvent("nts", lines))) return;
        zv_nt_out_done(notebook_, lines.size());
    }
}

void ControlState::flushAwdl() {
    if (awdl_ < 0 || awdlSent_ == awdl_) return;
    zv_ctl_msg message = performerEvent("awdl", ControlKind::integer);
    message.integer = awdl_;
    if (send(message)) awdlSent_ = awdl_;
}

} // namespace zv
