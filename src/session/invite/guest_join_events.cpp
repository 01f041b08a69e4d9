/// What the room's events do to a guest join.

#include "runtime/overloaded.h"
#include "session/invite/guest_join.h"

namespace zv {

void GuestJoin::handle(const ZVRoomEvent& event) {
    const auto onDeclined = [this](const RoomEvent::Declined& declined) {
        if (!awaitsAdmission()) return;
        screen = declined.reason.kind == ZVRoomEndReason::declined ? Screen::notAdmitted : Screen::inactive;
    };
    std::visit(Overloaded{[this](const RoomEvent::Admitted&) { admit(); }, onDeclined,
                          [this](const RoomEvent::Ended& ended) { onRoomEnded(ended.reason); },
                          [this](const RoomEvent::Lost&) { onRoomLost(); },
                          [this](const RoomEvent::PeerLeft& peer) { onPeerLeft(peer); }, [](const auto&) {}},
               event);
}

void GuestJoin::admit() {
    if (!awaitsAdmission()) return;
    if (!mayEnter()) {
        askAgainLater();
        return;
    }
    screen = Screen::admitted;
    log_("guest: admitted");
    admittedNow_ = true;
    showToast();
    if (onAdmitted) onAdmitted();
}

// Staying in the room would not do: the producer's offer, which follows admission at once, would go unheard.
void GuestJoin::askAgainLater() {
    log_("guest: admitted during a take — will ask again after it");
    const int generation = ++generation_;
    screen = Screen::waiting;
    backend_->bye();
    entryWatch_ = Observation([this, generation] {
        if (generation != generation_ || screen.peek() != Screen::waiting || !mayEnter()) return;
        untracked([this] {
            screen = Screen::name;
            join();
        });
    });
}

void GuestJoin::onRoomEnded(const ZVRoomEndReason& reason) {
    if (awaitsAdmission()) {
        screen = Screen::inactive;
    } else if (screen() == Screen::admitted && isHeld()) {
        log_("guest: основная комната кончилась — сессия в запасной (R965)");
    } else {
        roomEnded(reason.kind == ZVRoomEndReason::roomEnded);
    }
}

void GuestJoin::onRoomLost() {
    if (screen() == Screen::admitted && isHeld()) {
        log_("guest: место в основной потеряно — сессия в запасной (R965)");
    } else {
        roomEnded(false);
    }
}

void GuestJoin::onPeerLeft(const RoomEvent::PeerLeft& peer) {
    if (screen() != Screen::admitted || peer.role != ZVRoomRole::host || peer.held || isHeld()) return;
    log_("guest: host left");
    if (onHostGone) onHostGone();
}

void GuestJoin::roomEnded(bool byProducer) {
    if (screen() != Screen::admitted) return;
    byProducer ? endedByProducerNow() : closeSession(Screen::ended);
}

void GuestJoin::endedByProducerNow() {
    log_("guest: сессию завершил продюсер (End) — главный экран (R233)");
    endedByProducer = true;
    closeSession(Screen::none);
}

void GuestJoin::closeSession(Screen next) {
    screen = next;
    hideToast();
    if (std::exchange(admittedNow_, false) && onClosed) onClosed();
}

void GuestJoin::showToast() {
    inToast = true;
    toastTimer_ = clock_.after(toastSeconds, [this] { hideToast(); });
}

void GuestJoin::hideToast() {
    toastTimer_.cancel();
    inToast = false;
}

} // namespace zv
