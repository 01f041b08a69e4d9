// What the room service's messages do to the core.

#include "services/room/room_core.h"

#include <algorithm>
#include <map>

namespace zv {
namespace {

bool lists(const std::vector<ZVRoomPeer>& peers, const QString& participant) {
    return std::ranges::find(peers, participant, &ZVRoomPeer::participant) != peers.end();
}

ZVRoomEndReason reasonOf(const Json& message) {
    return ZVRoomEndReason::fromWord(jsonText(message, "reason"));
}

} // namespace

void ZVRoomCore::handle(const QString& text) {
    static const std::map<QString, void (ZVRoomCore::*)(const Json&)> handlers = {
        {"welcome", &ZVRoomCore::welcome},
        {"join-request", &ZVRoomCore::onJoinRequest},
        {"admit-ok", &ZVRoomCore::onAdmitOK},
        {"admitted", &ZVRoomCore::onAdmitted},
        {"declined", &ZVRoomCore::onDeclined},
        {"ended", &ZVRoomCore::onEnded},
        {"peer-joined", &ZVRoomCore::onPeerJoined},
        {"peer-left", &ZVRoomCore::onPeerLeft},
        {"signal", &ZVRoomCore::onSignal},
        {"turn", &ZVRoomCore::onTurn},
        {"link", &ZVRoomCore::onLink},
        {"peer-needs-update", &ZVRoomCore::onPeerNeedsUpdate},
        {"error", &ZVRoomCore::onError},
    };
    const Json message = parseJson(text.toUtf8()).value_or(Json());
    const auto type = jsonText(message, "type");
    if (!type) {
        log_("room: unreadable message");
        return;
    }
    log_("room: <- " + *type);
    if (const auto handler = handlers.find(*type); handler != handlers.end()) (this->*handler->second)(message);
}

RoomWire::NameKeys ZVRoomCore::nameKeys() const {
    return {.secret = nameSecret ? nameSecret() : std::nullopt, .calleeKey = isHost() ? calleeKey : std::nullopt};
}

void ZVRoomCore::welcome(const Json& message) {
    room_ = jsonText(message, "room");
    participant_ = jsonText(message, "participant");
    selfRU_ = RoomWire::ruFlag(jsonMember(message, "ru"));
    if (const auto role = RoomWire::role(message)) role_ = role;
    expiresAt_ = jsonNumber(message, "expires_at");
    readRoomState(message);
    phase_ = jsonText(message, "state") == "waiting" ? ZVRoomPhase::waiting : ZVRoomPhase::admitted;

    const auto secret = jsonText(message, "secret");
    if (secret && room() && participant() && role()) {
        credentials_ = {*role(), hostName_, *room(), *participant(), *secret};
        credentialStore_.saveCredentials(*credentials_);
    }
    if (isHost()) relistPending(jsonMember(message, "pending"));
}

void ZVRoomCore::readRoomState(const Json& message) {
    if (const auto capacity = jsonInteger(message, "capacity")) capacity_ = *capacity;
    peers_ = RoomWire::peerList(jsonMember(message, "peers"), nameKeys());
    iceServers_ = RoomWire::iceList(jsonMember(message, "ice_servers"));
}

void ZVRoomCore::relistPending(const Json& list) {
    const Lifetime::Token attached = generation_.token();
    const std::vector<ZVRoomPeer> known = pending_.peek();
    pending_ = {};
    // Read one by one, so that the call key is used up before the next guest is judged.
    for (const Json& entry : RoomWire::objectList(list)) {
        const auto guest = RoomWire::peer(entry, nameKeys());
        if (!guest) continue;
        if (lists(known, guest->participant)) {
            pending_.edit().push_back(*guest);
        } else {
            addPending(*guest);
        }
        if (attached.expired()) return;
    }
}

void ZVRoomCore::onJoinRequest(const Json& message) {
    if (!isHost()) return;
    if (const auto guest = RoomWire::peer(message, nameKeys())) addPending(*guest);
}

void ZVRoomCore::addPending(const ZVRoomPeer& guest) {
    if (lists(pending_.peek(), guest.participant)) return;
    pending_.edit().push_back(guest);
    if (!emit(RoomEvent::JoinRequest{guest})) return;
    autoAdmit(guest);
    if (guest.callee) {
        calleeKey.reset();
        log_("room: join-request — вызванный по звонку (метка ключа звонка), ключ израсходован");
    }
}

void ZVRoomCore::autoAdmit(const ZVRoomPeer& guest) {
    if (!admitSealed_) return;
    if (!guest.sealedName) {
        log_("room: join-request — имя не вскрылось ключом комнаты, ждёт Admit");
        return;
    }
    log_("room: auto-admit (R965) — ключ комнаты тот же");
    try {
        send({{"type", "admit"}, {"participant", guest.participant}});
    } catch (const ZVRoomError&) {
        log_("room: auto-admit не ушёл");
    }
}

void ZVRoomCore::onAdmitOK(const Json& message) {
    const auto participant = jsonText(message, "participant");
    if (!participant) return;
    removePeer(pending_, *participant);
    emit(RoomEvent::AdmitOK{*participant, jsonBool(message, "present").value_or(true)});
}

void ZVRoomCore::onAdmitted(const Json& message) {
    phase_ = ZVRoomPhase::admitted;
    readRoomState(message);
    emit(RoomEvent::Admitted{});
}

void ZVRoomCore::onDeclined(const Json& message) {
    const ZVRoomEndReason reason = reasonOf(message);
    finish({ZVRoomPhase::declined, reason}, RoomEvent::Declined{reason});
}

void ZVRoomCore::onEnded(const Json& message) {
    const ZVRoomEndReason reason = reasonOf(message);
    finish({ZVRoomPhase::ended, reason}, RoomEvent::Ended{reason});
}

void ZVRoomCore::onPeerJoined(const Json& message) {
    const auto peer = RoomWire::peer(message, nameKeys());
    if (!peer) return;
    removePeer(peers_, peer->participant);
    peers_.edit().push_back(*peer);
    emit(RoomEvent::PeerJoined{*peer});
}

void ZVRoomCore::onPeerLeft(const Json& message) {
    const auto participant = jsonText(message, "participant");
    if (!participant) return;
    const bool held = jsonBool(message, "held").value_or(false);
    if (held) {
        std::vector<ZVRoomPeer> peers = peers_.peek();
        const auto absent = std::ranges::find(peers, *participant, &ZVRoomPeer::participant);
        if (absent != peers.end()) absent->present = false;
        peers_ = std::move(peers);
    } else {
        removePeer(peers_, *participant);
        removePeer(pending_, *participant);
    }
    emit(RoomEvent::PeerLeft{*participant, RoomWire::role(message), held});
}

void ZVRoomCore::onSignal(const Json& message) {
    const auto from = jsonText(message, "from");
    if (!from || !message.contains("data")) return;
    emit(RoomEvent::Signal{*from, RoomWire::role(message), dumpJson(message.at("data"))});
}

void ZVRoomCore::onTurn(const Json& message) {
    iceServers_ = RoomWire::iceList(jsonMember(message, "ice_servers"));
    emit(RoomEvent::Turn{iceServers_.peek()});
}

void ZVRoomCore::onLink(const Json& message) {
    const auto info = RoomWire::linkInfo(message);
    if (!isHost() || !info) return;
    link_ = info;
    for (const auto& waiter : std::exchange(linkWaiters_, {})) waiter.resolve(*info);
    emit(RoomEvent::Link{*info});
}

void ZVRoomCore::onPeerNeedsUpdate(const Json& message) {
    const auto app = roomAppFromRawValue(jsonText(message, "update"));
    if (!isHost() || !app) return;
    emit(RoomEvent::PeerNeedsUpdate{{.name = RoomWire::peerName(message, nameKeys()),
                                     .app = *app,
                                     .updating = jsonText(message, "state") == "updating"}});
}

void ZVRoomCore::onError(const Json& message) {
    const QString code = jsonText(message, "code").value_or(QString());
    if (code == "forbidden" || code == "no-such-participant") failLinkWaiters(ZVRoomError::Kind::notHost);
    emit(RoomEvent::ServerError{code, jsonText(message, "for")});
}

} // namespace zv
