// The producer's side of a move: keeping a reserve room ready, and following the performer.

#include "services/talk/rooms/move_signaling.h"

#include <algorithm>

namespace zv {
namespace {

using Delegate = ZVSessionSignalingDelegate;

QString retryNote() {
    return formatText(" — повтор через %.0f с", RoomMove::reserveRetry);
}

} // namespace

void ZVRoomMoveSignaling::setPrimaryArtistKey(const QString& key) {
    slots_.front()->artistKey = key.isEmpty() ? std::nullopt : std::optional(key);
}

void ZVRoomMoveSignaling::announceReserve() {
    if (!advertised_) {
        keepReserve();
    } else if (onReserve) {
        onReserve(advertised_->hub, advertised_->key);
    }
}

std::vector<Promise<>> ZVRoomMoveSignaling::closeReserves() {
    std::vector<Promise<>> deletions;
    QStringList hosts;
    for (const auto& [hub, room] : std::exchange(owned_, {})) {
        deletions.push_back(roomWork_.share(options_.net->deleteRoom(hub, room)));
        hosts << hostText(hub);
    }
    if (!hosts.isEmpty()) log("конец — DELETE запасных: " + hosts.join(", "));
    return deletions;
}

void ZVRoomMoveSignaling::studioLost(Slot& slot, bool wasUp) {
    if (ending_) return;
    if (slot.isCurrent()) {
        currentRoomLost();
    } else if (slot.final) {
        log("запасная на " + hostText(slot.hub) + " пропала насовсем — будет новая");
        slot.close();
        if (isAdvertised(slot)) advertised_.reset();
        lastReserveTry_.reset();
        keepReserve();
    } else if (wasUp) {
        if (isAdvertised(slot)) lastReserveTry_.reset();
        if (slot.left) declareDead(slot);
    }
}

void ZVRoomMoveSignaling::currentRoomLost() {
    if (current_->final) {
        log("основная комната на " + hostText(current_->hub) + " пропала насовсем — жду исполнителя в запасной");
    }
    const auto isGone = [](const std::shared_ptr<Slot>& slot) { return slot->closed || slot->final; };
    tell(&Delegate::signalingLost, current_->final && std::ranges::all_of(slots_, isGone));
}

bool ZVRoomMoveSignaling::switchTo(Slot& slot) {
    const std::shared_ptr<Slot> old = std::exchange(current_, slot.shared_from_this());
    ++moves_;
    old->left = true;
    if (old->final) {
        old->close();
    } else if (!old->up) {
        declareDead(*old);
    }
    log("исполнитель в комнате на " + hostText(slot.hub) + " — разговор туда (было " + hostText(old->hub) + ")");

    if (!tell(&Delegate::signalingLost, false)) return false;
    if (slot.region && !tell(&Delegate::signalingRegion, slot.region->first, slot.region->second)) return false;
    if (!tell(&Delegate::signalingConnected, slot.peer, TalkIceServers(slot.ice))) return false;
    if (onMove) onMove(old->hub, slot.hub);

    if (isAdvertised(slot)) advertised_.reset();
    lastReserveTry_.reset();
    keepReserve();
    return true;
}

void ZVRoomMoveSignaling::declareDead(Slot& slot) {
    if (slot.dead || slot.final) return;
    slot.dead = true;
    log("узел комнаты " + hostText(slot.hub) + " умер — вердикт до возврата");
    if (onRoomDead) onRoomDead(slot.hub);
}

void ZVRoomMoveSignaling::keepReserve() {
    if (!isStudio() || !opened_ || creating_ || ending_) return;
    if (const Slot* ready = readyReserve()) {
        if (!isAdvertised(*ready)) announce(*ready);
    } else if (!lastReserveTry_ || now() - *lastReserveTry_ >= RoomMove::reserveRetry) {
        lastReserveTry_ = now();
        seekReserve();
    }
}

const ZVRoomMoveSignaling::Slot* ZVRoomMoveSignaling::readyReserve() const {
    for (const auto& slot : slots_) {
        if (slot != current_ && !slot->closed && slot->up && slot->artistKey) return slot.get();
    }
    return nullptr;
}

void ZVRoomMoveSignaling::announce(const Slot& slot) {
    advertised_ = {slot.hub, *slot.artistKey};
    log("запасная на " + hostText(slot.hub) + " — исполнителю (запечатано)");
    if (onReserve) onReserve(slot.hub, *slot.artistKey);
}

void ZVRoomMoveSignaling::seekReserve() {
    if (!options_.list || !options_.producerRU) {
        log("запасной нет: регион продюсера неизвестен или нет списка узлов");
        return;
    }
    std::set<QString> inUse;
    for (const auto& slot : slots_) {
        if (!slot->closed && !slot->final) inUse.insert(slot->hub);
    }
    QStringList candidates;
    for (const BootstrapNode& node : options_.list->nodes) {
        if (!inUse.contains(node.hub)) candidates << node.hub;
    }
    if (candidates.isEmpty()) {
        log("запасной нет: свободного узла в списке нет");
        return;
    }
    creating_ = true;
    surveying_.start(placeReserve(candidates, inUse));
}

Task<> ZVRoomMoveSignaling::placeReserve(QStringList candidates, std::set<QString> exclude) {
    const std::set<QString> alive = co_await options_.net->survey(std::move(candidates));
    const auto node = RoomMove::reserve(options_.producerRU, current_->hub, options_.list, exclude, alive);
    if (opened_ && node) {
        roomWork_.startNow(createReserve(node->hub));
        co_return;
    }
    creating_ = false;
    if (!opened_) co_return;
    log(*options_.producerRU
            ? "запасной нет: другой узел РФ не отвечает" + retryNote()
            : "запасной нет: второго зарубежного узла нет (rg_eu_down — как раньше; на ru не переезжаем, 19.11)");
}

Task<> ZVRoomMoveSignaling::createReserve(QString hub) {
    const Lifetime::Token generation = generation_.token();
    const std::shared_ptr<Slot> slot = makeSlot(hub);
    const ZVRoomMoveNet::Reserve created = co_await options_.net->createRoom(slot->channel, hub);
    if (!generation.expired()) creating_ = false;

    if (created.key && opened_ && !generation.expired()) {
        slot->artistKey = created.key;
        if (created.room) owned_.push_back({hub, *created.room});
        slots_.push_back(slot);
        slot->channel->open();
        log("запасная комната на " + hostText(hub) + " создана, вхожу");
        co_return;
    }
    slot->close();
    slot->channel->invalidate();
    if (!created.key) {
        log("запасная на " + hostText(hub) + " не создана" + retryNote());
    } else if (created.room) {
        co_await options_.net->deleteRoom(hub, *created.room);
    }
}

} // namespace zv
