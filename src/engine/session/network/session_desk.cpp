#include "engine/session/network/session_desk.h"

#include "engine/link/connect.h"
#include "engine/link/relay_lines.h"
#include "engine/util/cycle_code.h"

#include <utility>

namespace zv::network {

void RoomKeyWiper::operator()(os::Key* key) const noexcept {
    os::wipe(*key);
    delete key;
}

bool SessionDesk::isAcceptable(const zv_pc_sess& session) const {
    if (session.connect.empty()) {
        zv_logf(log_, "сессия: нет адреса (connect)");
        return false;
    }
    if (!session.relay_token) return true;
    if (!zv_relay_token_ok(*session.relay_token)) {
        zv_logf(log_, "токен релея: 8–64 знака: латиница, цифры, - _");
        return false;
    }
    if (!session.relay_via.empty() && !zv_relay_node_ok(session.relay_via)) {
        zv_logf(log_, "узел склейки «%s»: 1–16 знаков a-z 0-9 -", session.relay_via.c_str());
        return false;
    }
    return true;
}

bool SessionDesk::attach(const zv_pc_sess& session) {
    const std::lock_guard lock(mutex_);
    if (attachedGeneration_ != kDetached || !isAcceptable(session)) return false;

    const bool relayed = session.relay_token.has_value();
    pending_ = {.generation = ++lastGeneration_,
                .destination = {session.connect, relayed ? session.relay_via : "", session.relay_ru},
                .token = session.relay_token,
                .caPath = relayed ? session.relay_ca : "",
                .transportKind = session.relay_plain ? ZV_XT_TCP_PLAIN : session.transport,
                .roomKey = RoomKey(session.room_secret ? new os::Key(*session.room_secret) : nullptr)};
    attachedGeneration_ = lastGeneration_;
    hasPending_ = true;
    if (relayed) {
        relay_ = pending_->destination;
        zv_logf(log_, "связь через релей %s (роль B)%s%s", relay_->address.c_str(),
                relay_->node.empty() ? "" : ", склейка с узлом ", relay_->node.c_str());
    }
    return true;
}

bool SessionDesk::detach() {
    const std::lock_guard lock(mutex_);
    pending_.reset();
    hasPending_ = false;
    relay_.reset();
    requestedMove_.reset();
    moveRequested_ = false;
    return attachedGeneration_.exchange(kDetached) != kDetached;
}

bool SessionDesk::requestMove(Destination destination) {
    if (!zv_relay_addr_ok(destination.address)) return false;
    if (!destination.node.empty() && !zv_relay_node_ok(destination.node)) return false;
    const std::lock_guard lock(mutex_);
    if (!relay_) return false;
    if (requestedMove_ || destination != relay_) requestedMove_ = std::move(destination);
    moveRequested_ = requestedMove_.has_value();
    return true;
}

ZV_ROUND_CODE std::optional<SessionOrder> SessionDesk::takeSession() {
    // Asked every round without a session: the lock is taken only once there is something to hand out.
    if (!hasPending_) return std::nullopt;
    const std::lock_guard lock(mutex_);
    hasPending_ = false;
    return std::exchange(pending_, std::nullopt);
}

ZV_SESSION_ROUND_CODE std::optional<Destination> SessionDesk::takeMove(std::uint32_t generation) {
    // Asked every round: the lock is taken only once a move waits.
    if (!moveRequested_) return std::nullopt;
    const std::lock_guard lock(mutex_);
    if (!requestedMove_ || !isAttached(generation)) return std::nullopt;
    relay_ = std::exchange(requestedMove_, std::nullopt);
    moveRequested_ = false;
    return relay_;
}

} // namespace zv::network
