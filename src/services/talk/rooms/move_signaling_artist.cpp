// The performer's side of a move: watching the current room, and going to the reserve.

#include "services/talk/rooms/move_signaling.h"

#include "services/talk/rooms/end_aware.h"

namespace zv {

using Delegate = ZVSessionSignalingDelegate;

void ZVRoomMoveSignaling::setReserve(const QString& hub, const QString& key) {
    if (isStudio() || sessionEnded_ || hub.isEmpty() || key.isEmpty() || hub == current_->hub) return;
    const Address announced{hub, key};
    if (std::exchange(reserve_, announced) != announced) log("запасная — " + hostText(hub));
    artistTick();
}

void ZVRoomMoveSignaling::artistLost(bool final) {
    if (final && wasEndedByHost(current_->channel.get())) {
        log("комнату на " + hostText(current_->hub) + " закрыл продюсер (End) — конец сессии, не переезд");
        sessionEnded_ = true;
        reserve_.reset();
        forgetLoss();
        tell(&Delegate::signalingLost, true);
        return;
    }
    if (final || !loss_) {
        const double since = loss_ ? loss_->since : now();
        forgetLoss();
        loss_ = {since, final};
    }
    if (tell(&Delegate::signalingLost, final && !reserve_)) artistTick();
}

void ZVRoomMoveSignaling::forgetLoss() {
    loss_.reset();
    probe_.reset();
    lastSurvey_.reset();
}

void ZVRoomMoveSignaling::artistTick() {
    if (!opened_ || !reserve_) return;
    switch (RoomMove::decide(now(), loss_, true, probe_)) {
    case RoomMove::Decision::wait: return;
    case RoomMove::Decision::move: return moveToReserve();
    case RoomMove::Decision::survey:
        if (!surveying_.isIdle() || (lastSurvey_ && now() - *lastSurvey_ < RoomMove::surveyEvery)) return;
        lastSurvey_ = now();
        surveying_.start(surveyBoth(current_->hub, reserve_->hub));
    }
}

Task<> ZVRoomMoveSignaling::surveyBoth(QString oldHub, QString reserveHub) {
    const std::set<QString> alive = co_await options_.net->survey({oldHub, reserveHub});
    if (!loss_) co_return;
    probe_ = {.oldAlive = alive.contains(oldHub), .reserveAlive = alive.contains(reserveHub)};
    if (!probe_->oldAlive && !probe_->reserveAlive) log("не отвечает ни старый hub, ни запасной — своя сеть? жду");
    artistTick();
}

void ZVRoomMoveSignaling::moveToReserve() {
    const Address reserve = *std::exchange(reserve_, std::nullopt);
    const std::shared_ptr<Slot> old = current_;
    const QString reason =
        loss_->final ? "вход в старую невозможен (hub перезапущен?)"
                     : formatText("старый hub молчит ≥ %.0f с и не отвечает, запасной отвечает", RoomMove::quietWait);
    log(hostText(old->hub) + " → " + hostText(reserve.hub) + ": " + reason + "; движок не трогаю");

    const std::shared_ptr<Slot> slot = makeSlot(reserve.hub);
    options_.net->setServer(slot->channel, reserve.hub, reserve.key);
    old->close();
    slots_.push_back(slot);
    current_ = slot;
    forgetLoss();
    surveying_.dropAll();
    ++moves_;
    if (onMove) onMove(old->hub, slot->hub);
    slot->channel->open();
}

} // namespace zv
