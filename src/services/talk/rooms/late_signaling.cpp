#include "services/talk/rooms/late_signaling.h"

#include <utility>

namespace zv {

void ZVRoomLateSignaling::bind(std::shared_ptr<ZVSessionSignaling> inner) {
    inner_ = std::move(inner);
    ZVSessionSignalingDelegate* delegate = attachment_.delegate();
    if (!delegate) return;
    inner_->attach(*delegate, attachment_.logger());
    post(lifetime_.guard([this] { openInner(); }));
}

void ZVRoomLateSignaling::fail(bool final) {
    failed_ = final;
    if (wantOpen_) reportFailure();
}

void ZVRoomLateSignaling::attach(ZVSessionSignalingDelegate& delegate, LogLine log) {
    attachment_ = {delegate, log};
    if (inner_) inner_->attach(delegate, std::move(log));
}

bool ZVRoomLateSignaling::open() {
    wantOpen_ = true;
    if (failed_) {
        reportFailure();
    } else {
        openInner();
    }
    return true;
}

void ZVRoomLateSignaling::sendData(const Json& message) {
    if (inner_) inner_->sendData(message);
}

void ZVRoomLateSignaling::requestIceServers() {
    if (inner_) inner_->requestIceServers();
}

void ZVRoomLateSignaling::bye() {
    if (inner_) inner_->bye();
}

void ZVRoomLateSignaling::close() {
    wantOpen_ = false;
    if (std::exchange(innerOpen_, false)) inner_->close();
}

void ZVRoomLateSignaling::reset() {
    if (inner_) inner_->reset();
}

void ZVRoomLateSignaling::invalidate() {
    if (inner_) inner_->invalidate();
}

void ZVRoomLateSignaling::openInner() {
    if (wantOpen_ && !innerOpen_ && inner_) innerOpen_ = inner_->open();
}

void ZVRoomLateSignaling::reportFailure() {
    post([attachment = attachment_, final = *failed_] {
        attachment.tell(&ZVSessionSignalingDelegate::signalingLost, final);
    });
}

} // namespace zv
