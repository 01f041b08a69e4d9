#include "services/talk/rooms/room_signaling.h"

#include "runtime/numbers.h"
#include "services/room/app_message.h"
#include "services/room/room_error.h"

#include <algorithm>
#include <utility>

namespace zv {
namespace {

using Delegate = ZVSessionSignalingDelegate;

constexpr std::size_t kMaxWaitingSignals = 256;

TalkIceServers forTalk(const std::vector<ZVRoomIceServer>& servers) {
    TalkIceServers converted;
    for (const ZVRoomIceServer& server : servers) {
        converted.push_back({server.urls, server.username, server.credential, saturate(server.expiresAt.value_or(0))});
    }
    return converted;
}

} // namespace

ZVRoomSignaling::ZVRoomSignaling(std::shared_ptr<ZVRoomSignalSource> core, Clock& clock)
    : core_(std::move(core)), clock_(clock) {}

ZVRoomSignaling::~ZVRoomSignaling() {
    if (subscription_) core_->removeObserver(*subscription_);
}

bool ZVRoomSignaling::endsSession(const ZVRoomEndReason& reason) {
    return reason.kind != ZVRoomEndReason::other;
}

// What the talk session asks for

void ZVRoomSignaling::attach(Delegate& delegate, LogLine log) {
    attachment_ = {delegate, std::move(log)};
}

bool ZVRoomSignaling::open() {
    opening_.renew();
    startOver(State::waiting);
    everUp_ = false;
    endedByHost_ = false;
    if (!subscription_) subscription_ = core_->addObserver([this](const ZVRoomEvent& event) { on(event); });
    evaluate();
    return true;
}

void ZVRoomSignaling::sendData(const Json& message) {
    if (state_ == State::closed) return;
    const auto bytes = encodeSignal(message);
    if (!bytes) {
        attachment_.log("room: сообщение не годится для JSON — не отправлено");
        return;
    }
    if (state_ != State::up || deliveredEpoch_ != epoch_ || !peer_) return;
    // A signal has gone once the room's connection has taken it, or fails here. A connection that breaks with
    // signals still queued ends as a whole: the room reports that, and a later peer gets every message anew.
    try {
        core_->signal(*bytes, peer_);
    } catch (const ZVRoomError&) {
        attachment_.log("room: сигнал не ушёл");
    }
}

void ZVRoomSignaling::requestIceServers() {
    if (state_ == State::closed || state_ == State::dead || !isRoomUsable()) return;
    try {
        core_->requestTurn();
    } catch (const ZVRoomError&) {
        attachment_.log("room: запрос TURN не ушёл");
    }
}

void ZVRoomSignaling::bye() {
    sendData(signalFarewell());
}

void ZVRoomSignaling::close() {
    opening_.renew();
    startOver(State::closed);
    if (const auto subscription = std::exchange(subscription_, std::nullopt)) core_->removeObserver(*subscription);
}

// What the room reports

void ZVRoomSignaling::on(const ZVRoomEvent& event) {
    if (state_ == State::dead) return;
    if (event == ZVRoomEvent(RoomEvent::Connection{ZVRoomConnection::online})) {
        // The welcome that follows this event brings the peers, so look only after it.
        pendingOnline_ = true;
        post(opening_.guard([this] { evaluateIfDue(); }));
        return;
    }
    evaluateIfDue();

    using namespace RoomEvent;
    if (const auto* arrival = std::get_if<PeerJoined>(&event)) return joined(arrival->peer);
    if (const auto* departure = std::get_if<PeerLeft>(&event)) return left(departure->participant);
    if (const auto* signal = std::get_if<Signal>(&event)) return received(*signal);
    if (const auto* fresh = std::get_if<Turn>(&event)) return turn(fresh->iceServers);
    if (const auto* change = std::get_if<Connection>(&event)) return onConnection(change->state);
    if (const auto* end = std::get_if<Ended>(&event)) return die(endsSession(end->reason));
    if (std::holds_alternative<Declined>(event) || std::holds_alternative<Lost>(event)) return die(false);
    if (std::holds_alternative<Admitted>(event)) evaluate();
}

void ZVRoomSignaling::onConnection(ZVRoomConnection connection) {
    switch (connection.kind) {
    case ZVRoomConnection::reconnecting: return goDown();
    case ZVRoomConnection::lost:
    case ZVRoomConnection::closed:
    case ZVRoomConnection::finished: return die(false);
    case ZVRoomConnection::idle:
    case ZVRoomConnection::connecting:
    case ZVRoomConnection::online: return;
    }
}

void ZVRoomSignaling::evaluateIfDue() {
    if (std::exchange(pendingOnline_, false)) evaluate();
}

void ZVRoomSignaling::evaluate() {
    if (state_ != State::waiting || !isRoomUsable()) return;
    const std::vector<ZVRoomPeer>& peers = core_->peers();
    const auto counterpart =
        std::ranges::find_if(peers, [this](const ZVRoomPeer& peer) { return peer.present && isCounterpart(peer); });
    if (counterpart != peers.end()) peer_ = counterpart->participant;

    if (everUp_) {
        awaitFreshTurn();
    } else {
        goUp(core_->iceServers());
    }
}

void ZVRoomSignaling::awaitFreshTurn() {
    state_ = State::awaitingTurn;
    turnWait_ = clock_.after(turnTimeout, [this] {
        attachment_.log("room: свежие TURN не пришли — беру из входа");
        goUp(core_->iceServers());
    });
    try {
        core_->requestTurn();
    } catch (const ZVRoomError&) {
        attachment_.log("room: запрос TURN после возврата не ушёл");
    }
}

void ZVRoomSignaling::goUp(const std::vector<ZVRoomIceServer>& iceServers) {
    turnWait_.cancel();
    state_ = State::up;
    everUp_ = true;
    ++epoch_;
    deliverRegion(peerRU());
    deliver([present = peer_.has_value(), servers = forTalk(iceServers)](Delegate& delegate) {
        delegate.signalingConnected(present, servers);
    });
    for (const QByteArray& data : std::exchange(waitingSignals_, {})) deliverData(data);
}

void ZVRoomSignaling::joined(const ZVRoomPeer& peer) {
    if (state_ != State::up && state_ != State::awaitingTurn) return;
    if (core_->phase() != ZVRoomPhase::admitted || !isCounterpart(peer)) return;
    if (peer_ && *peer_ != peer.participant) return;

    const bool cameBack = peer_.has_value();
    peer_ = peer.participant;
    waitingSignals_.clear();
    if (state_ != State::up) return;
    ++epoch_;
    if (cameBack) deliverPeerPresent(false);
    deliverRegion(peer.ru);
    deliverPeerPresent(true);
}

void ZVRoomSignaling::left(const QString& participant) {
    if (peer_ != participant) return;
    peer_.reset();
    waitingSignals_.clear();
    if (state_ != State::up) return;
    ++epoch_;
    deliverPeerPresent(false);
}

void ZVRoomSignaling::received(const RoomEvent::Signal& signal) {
    if (peer_ != signal.from || ZVRoomAppMessage::isAppMessage(signal.data)) return;
    if (state_ == State::up) {
        deliverData(signal.data);
    } else if (state_ == State::awaitingTurn && waitingSignals_.size() < kMaxWaitingSignals) {
        waitingSignals_.push_back(signal.data);
    }
}

void ZVRoomSignaling::turn(const std::vector<ZVRoomIceServer>& iceServers) {
    if (state_ == State::awaitingTurn) {
        goUp(iceServers);
    } else if (state_ == State::up) {
        deliver([servers = forTalk(iceServers)](Delegate& delegate) { delegate.signalingIceServers(servers); });
    }
}

void ZVRoomSignaling::goDown() {
    const bool wasUp = state_ == State::up;
    const bool hadPeer = peer_.has_value();
    startOver(State::waiting);
    if (!wasUp) return;
    ++epoch_;
    deliver([](Delegate& delegate) { delegate.signalingLost(false); });
    if (hadPeer) deliverPeerPresent(false);
}

void ZVRoomSignaling::die(bool endedByHost) {
    startOver(State::dead);
    ++epoch_;
    deliver([this, endedByHost](Delegate& delegate) {
        endedByHost_ = endedByHost;
        delegate.signalingLost(true);
    });
}

void ZVRoomSignaling::startOver(State state) {
    state_ = state;
    pendingOnline_ = false;
    peer_.reset();
    waitingSignals_.clear();
    turnWait_.cancel();
}

bool ZVRoomSignaling::isRoomUsable() const {
    return core_->phase() == ZVRoomPhase::admitted && core_->connection() == ZVRoomConnection::online;
}

bool ZVRoomSignaling::isCounterpart(const ZVRoomPeer& peer) const {
    return peer.role == (core_->role() == ZVRoomRole::host ? ZVRoomRole::artist : ZVRoomRole::host);
}

std::optional<bool> ZVRoomSignaling::peerRU() const {
    const std::vector<ZVRoomPeer>& peers = core_->peers();
    const auto peer = std::ranges::find(peers, peer_, &ZVRoomPeer::participant);
    return peer == peers.end() ? std::nullopt : peer->ru;
}

// What the talk session hears

void ZVRoomSignaling::deliver(std::function<void(Delegate&)> call) {
    post(opening_.guard([this, epoch = epoch_, call = std::move(call)] {
        deliveredEpoch_ = epoch;
        if (Delegate* delegate = attachment_.delegate()) call(*delegate);
    }));
}

void ZVRoomSignaling::deliverRegion(std::optional<bool> peerRU) {
    deliver([self = regionValue(core_->selfRU()), peer = regionValue(peerRU)](Delegate& delegate) {
        delegate.signalingRegion(self, peer);
    });
}

void ZVRoomSignaling::deliverPeerPresent(bool present) {
    deliver([present](Delegate& delegate) { delegate.signalingPeerPresent(present); });
}

void ZVRoomSignaling::deliverData(const QByteArray& data) {
    if (auto message = parseJsonObject(data)) {
        deliver([message = std::move(*message)](Delegate& delegate) { delegate.signalingData(message); });
    }
}

} // namespace zv
