// The channel as the talk session sees it, and the slots' events.

#include "services/talk/rooms/move_signaling.h"

#include "runtime/net/url_parts.h"

namespace zv {
namespace {

using Delegate = ZVSessionSignalingDelegate;

constexpr double kTickSeconds = 1;

} // namespace

ZVRoomMoveSignaling::ZVRoomMoveSignaling(Options options) : options_(std::move(options)) {
    current_ =
        options_.primary ? std::make_shared<Slot>(*this, options_.primary, options_.hub) : makeSlot(options_.hub);
    slots_ = {current_};
}

void ZVRoomMoveSignaling::attach(Delegate& delegate, LogLine log) {
    attachment_ = {delegate, std::move(log)};
    for (const auto& slot : slots_) attachSlot(*slot);
}

bool ZVRoomMoveSignaling::open() {
    if (!slots_.front()->channel->open()) return false;
    opened_ = true;
    if (options_.autoTick && !timer_.isActive()) timer_ = options_.clock->every(kTickSeconds, [this] { tick(); });
    return true;
}

void ZVRoomMoveSignaling::sendData(const Json& message) {
    current_->channel->sendData(message);
}

void ZVRoomMoveSignaling::requestIceServers() {
    current_->channel->requestIceServers();
}

void ZVRoomMoveSignaling::bye() {
    for (const auto& slot : slots_) {
        if (!slot->closed) slot->channel->bye();
    }
}

void ZVRoomMoveSignaling::close() {
    opened_ = false;
    timer_.cancel();
    for (const auto& slot : slots_) slot->close();
}

void ZVRoomMoveSignaling::reset() {
    for (auto later = slots_.begin() + 1; later != slots_.end(); ++later) {
        (*later)->close();
        (*later)->channel->invalidate();
    }
    slots_.resize(1);
    current_ = slots_.front();
    current_->channel->reset();
    current_->closed = current_->up = current_->peer = current_->final = false;

    generation_.renew();
    surveying_.dropAll();
    forgetLoss();
    reserve_.reset();
    sessionEnded_ = false;
    advertised_.reset();
    lastReserveTry_.reset();
    creating_ = false;
    moves_ = 0;
}

void ZVRoomMoveSignaling::invalidate() {
    for (const auto& slot : slots_) slot->channel->invalidate();
}

ZVHubSignaling* ZVRoomMoveSignaling::primaryHub() {
    return slots_.front()->channel->primaryHub();
}

void ZVRoomMoveSignaling::tick() {
    if (!isStudio()) {
        artistTick();
    } else if (lastReserveTry_ || !advertised_) {
        keepReserve();
    }
}

std::shared_ptr<ZVRoomMoveSignaling::Slot> ZVRoomMoveSignaling::makeSlot(const QString& hub) {
    auto slot = std::make_shared<Slot>(*this, options_.net->makeSignaling(), hub);
    attachSlot(*slot);
    return slot;
}

void ZVRoomMoveSignaling::attachSlot(Slot& slot) const {
    if (attachment_.delegate()) slot.channel->attach(slot, attachment_.logger());
}

void ZVRoomMoveSignaling::log(const QString& text) const {
    attachment_.log("переезд комнаты (R956): " + text);
}

QString ZVRoomMoveSignaling::hostText(const QString& hub) {
    return UrlParts::hostOf(hub).value_or(hub);
}

// Slots

ZVRoomMoveSignaling::Slot::Slot(ZVRoomMoveSignaling& owner, ZVRoomMoveNet::Channel channel, QString hub)
    : owner(owner), channel(std::move(channel)), hub(std::move(hub)) {}

void ZVRoomMoveSignaling::Slot::close() {
    if (!std::exchange(closed, true)) channel->close();
}

void ZVRoomMoveSignaling::Slot::signalingConnected(bool peerPresent, const TalkIceServers& iceServers) {
    up = true;
    peer = peerPresent;
    ice = iceServers;
    final = false;
    if (std::exchange(dead, false)) {
        owner.log("комната на " + hostText(hub) + " снова на связи — узел ожил");
        if (owner.onRoomBack) owner.onRoomBack(hub);
    }

    if (isCurrent()) {
        owner.forgetLoss();
        if (owner.tell(&Delegate::signalingConnected, peerPresent, iceServers)) owner.keepReserve();
    } else if (owner.isStudio() && peerPresent) {
        owner.switchTo(*this);
    } else {
        owner.keepReserve();
    }
}

void ZVRoomMoveSignaling::Slot::signalingPeerPresent(bool present) {
    peer = present;
    if (isCurrent()) {
        owner.tell(&Delegate::signalingPeerPresent, present);
    } else if (owner.isStudio() && up && peer) {
        owner.switchTo(*this);
    }
}

void ZVRoomMoveSignaling::Slot::signalingIceServers(const TalkIceServers& iceServers) {
    ice = iceServers;
    if (isCurrent()) owner.tell(&Delegate::signalingIceServers, iceServers);
}

void ZVRoomMoveSignaling::Slot::signalingData(const Json& message) {
    const bool carriesTalk = isCurrent() || (owner.isStudio() && up && peer && owner.switchTo(*this));
    if (carriesTalk) owner.tell(&Delegate::signalingData, message);
}

void ZVRoomMoveSignaling::Slot::signalingLost(bool isFinal) {
    const bool wasUp = std::exchange(up, false);
    peer = false;
    final = isFinal;
    if (owner.isStudio()) {
        owner.studioLost(*this, wasUp);
    } else if (isCurrent()) {
        owner.artistLost(isFinal);
    }
}

void ZVRoomMoveSignaling::Slot::signalingRegion(int self, int other) {
    region = {self, other};
    if (isCurrent()) owner.tell(&Delegate::signalingRegion, self, other);
}

} // namespace zv
