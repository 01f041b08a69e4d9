#include "services/contacts/link_cards.h"

#include "services/contacts/call_wire.h"
#include "services/room/app_message.h"

namespace zv {

namespace {

QString codeOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ZVCallKeyError& error) {
        return error.code();
    } catch (...) {
        return QStringLiteral("error");
    }
}

} // namespace

ZVLinkCards::ZVLinkCards(ZVContacts& contacts, std::shared_ptr<ZVCardRoom> room)
    : contacts_(contacts), contactsAlive_(contacts.lifetime_.token()), room_(std::move(room)) {
    observer_ = room_->addObserver(lifetime_.guard([this](const ZVRoomEvent& event) { handle(event); }));
}

ZVLinkCards::~ZVLinkCards() {
    close();
}

void ZVLinkCards::close() {
    if (const auto token = std::exchange(observer_, std::nullopt)) room_->removeObserver(*token);
}

void ZVLinkCards::handle(const ZVRoomEvent& event) {
    if (const auto* admit = std::get_if<RoomEvent::AdmitOK>(&event)) {
        if (!admit->present) return;
        syncRoom();
        sendCard(admit->participant);
    } else if (const auto* joined = std::get_if<RoomEvent::PeerJoined>(&event)) {
        syncRoom();
        sendCard(joined->peer.participant);
    } else if (const auto* signal = std::get_if<RoomEvent::Signal>(&event)) {
        const auto box = ZVRoomAppMessage::cardBox(signal->data);
        if (!box) return;
        syncRoom();
        receive(*box, signal->from, signal->role == ZVRoomRole::host);
    } else if (std::holds_alternative<RoomEvent::Admitted>(event)) {
        syncRoom();
        sendCard(std::nullopt);
    }
}

void ZVLinkCards::syncRoom() {
    const auto room = room_->room();
    if (room == roomID_) return;
    roomID_ = room;
    const ZVContacts* service = contacts();
    since_ = service ? service->clock().now() : systemClock().now();
    sentAll_ = false;
    fromRoomSent_ = false;
    sent_.clear();
    claimed_.clear();
    conflicted_.clear();
}

void ZVLinkCards::sendCard(const std::optional<QString>& to) {
    ZVContacts* service = contacts();
    if (!service || !service->cardKeys() || !service->isSignedIn()) return;
    if (room_->phase() != ZVRoomPhase::admitted) return;
    const auto room = room_->room();
    const auto secret = room_->cardSecret();
    if (!room || !secret || sentAll_ || (to && sent_.contains(*to))) return;

    QString box;
    try {
        box = service->cardKeys()->myCardBox(*secret, room_->role() == ZVRoomRole::host, *room);
    } catch (...) {
        service->log("contacts: card not sent " + codeOf(std::current_exception()));
        return;
    }
    const auto message = ZVRoomAppMessage::card(box);
    if (!message) return;
    if (to) {
        sent_.insert(*to);
    } else {
        sentAll_ = true;
        for (const ZVRoomPeer& peer : room_->peers()) sent_.insert(peer.participant);
    }
    // A failed send is not repeated in this room: the marks stay.
    tasks_.start([this, message = *message, to, alive = contactsAlive_]() -> Task<> {
        try {
            co_await room_->signal(message, to);
        } catch (const std::exception&) {
            if (!alive.expired()) contacts_.log("contacts: card not sent");
        }
    });
    service->log("contacts: card sent");
}

void ZVLinkCards::receive(const QString& box, const QString& from, bool senderIsHost) {
    ZVContacts* service = contacts();
    if (!service || !service->cardKeys()) return;
    const auto me = service->signedInUserID();
    const auto room = room_->room();
    const auto secret = room_->cardSecret();
    if (!me || !room || !secret) return;

    const auto card = service->cardKeys()->openCard(box, *secret, senderIsHost, *room);
    if (!card) {
        service->log("contacts: card refused bad_card");
        return;
    }
    if (card->account == *me || conflicted_.contains(card->account)) return;
    if (const auto claim = claimed_.find(card->account); claim != claimed_.end() && claim->second != from) {
        // Two participants speak for one account: neither is believed, and what either got pinned here goes.
        conflicted_.insert(card->account);
        service->dropPendingCards(card->account);
        service->unpinFromRoom(*room, card->account);
        service->log("contacts: card refused account_conflict");
        return;
    }
    claimed_[card->account] = from;
    if (!sentAll_ && !sent_.contains(from)) sendCard(from);
    service->queueCard(*card, since_, *room);
    if (!fromRoomSent_) {
        try {
            service->submitFromRoom(*room);
            fromRoomSent_ = true;
        } catch (const std::exception&) {
            service->log("contacts: from-room not queued");
        }
    }
}

// The service's side: cards that wait for the contact list

void ZVContacts::queueCard(const ZVDeviceKeyCard& card, double since, const QString& room) {
    std::erase_if(pendingCards_, [&](const PendingCard& pending) {
        return pending.card.account == card.account && pending.card.device == card.device;
    });
    pendingCards_.push_back({card, since, clock_.now(), room});
    pinPendingCards();
}

void ZVContacts::pinPendingCards() {
    if (pendingCards_.empty() || !cardKeys_) return;
    constexpr double kMaxWaitSeconds = 86400;
    constexpr double kSessionSlackSeconds = 300;
    const double now = clock_.now();
    std::vector<PendingCard> remaining;
    for (PendingCard& pending : std::exchange(pendingCards_, {})) {
        if (now - pending.at >= kMaxWaitSeconds) continue;
        const auto contact = std::ranges::find(contacts_.peek(), pending.card.account, &ZVContact::id);
        if (contact == contacts_.peek().end()) {
            remaining.push_back(std::move(pending));
            continue;
        }
        const QString id = contact->id;
        if (contact->blocked) {
            log("contacts: card refused blocked");
            emit(contacts_event::CardRefused{id, "blocked"});
            continue;
        }
        if (!contact->lastSessionAt || *contact->lastSessionAt < pending.since - kSessionSlackSeconds) {
            remaining.push_back(std::move(pending));
            continue;
        }
        try {
            switch (cardKeys_->pinCard(pending.card, id)) {
            case ZVContactPins::PinResult::added:
                pinnedFromRoom_[pending.room][id].insert(pending.card.id());
                log("contacts: card pinned");
                emit(contacts_event::CardPinned{id});
                break;
            case ZVContactPins::PinResult::same: log("contacts: card same"); break;
            case ZVContactPins::PinResult::replaced:
                pinnedFromRoom_[pending.room][id].insert(pending.card.id());
                log("contacts: card key changed");
                emit(contacts_event::CardKeyChanged{id});
                break;
            }
        } catch (...) {
            const QString code = codeOf(std::current_exception());
            log("contacts: card refused " + code);
            emit(contacts_event::CardRefused{id, code});
        }
    }
    // Handlers of the events above may have queued more meanwhile.
    remaining.insert(remaining.end(), std::make_move_iterator(pendingCards_.begin()),
                     std::make_move_iterator(pendingCards_.end()));
    pendingCards_ = std::move(remaining);
}

void ZVContacts::dropPendingCards(const QString& account) {
    std::erase_if(pendingCards_, [&](const PendingCard& pending) { return pending.card.account == account; });
}

void ZVContacts::unpinFromRoom(const QString& room, const QString& account) {
    const auto byRoom = pinnedFromRoom_.find(room);
    if (byRoom == pinnedFromRoom_.end() || !cardKeys_) return;
    const auto keys = byRoom->second.find(account);
    if (keys == byRoom->second.end()) return;
    for (const QByteArray& keyID : keys->second) {
        try {
            cardKeys_->unpinCard(account, keyID);
        } catch (const std::exception&) {
            log("contacts: forget keys failed");
        }
    }
    byRoom->second.erase(keys);
}

} // namespace zv
