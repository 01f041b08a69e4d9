// Calls placed here, the messages of every call, the active call and its end.

#include "services/contacts/contacts.h"

#include "services/room/room_error.h"

#include <QUuid>

namespace zv {

namespace {

using CKind = ZVContactsError::Kind;
using AKind = ZVAccountError::Kind;

/// What a failure to open a call room means to the caller of a call.
std::exception_ptr mappedRoomError(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ZVRoomError& error) {
        if (error.kind == ZVRoomError::Kind::account && error.accountError)
            return std::make_exception_ptr(ZVContacts::contactsErrorOf(*error.accountError));
        if (error.kind == ZVRoomError::Kind::offline) return std::make_exception_ptr(ZVContactsError(CKind::offline));
        return std::make_exception_ptr(ZVContactsError(CKind::server));
    } catch (...) {
        return failure;
    }
}

QString freshRef() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

Json callIDMessage(const char* type, const QString& callID) {
    return {{"type", type}, {"call_id", callID}};
}

} // namespace

bool ZVContacts::outgoingIsLive() const {
    return outgoing_.peek() && !isFinal(outgoing_.peek()->state);
}

Task<> ZVContacts::call(QString contactID, std::shared_ptr<ZVCallRoomHost> host) {
    if (connection_.peek() != ZVPresenceConnection::online()) throw ZVContactsError(CKind::offline);
    if (placing_ || outgoingIsLive()) throw ZVContactsError(CKind::callActive);
    if (!sealer_->canCall(contactID)) throw ZVContactsError(CKind::noKey);
    placing_ = true;
    dialing_ = true;

    ZVCallRoomHost::Created created;
    try {
        created = co_await host->createCallRoom();
    } catch (...) {
        placing_ = false;
        dialing_ = false;
        std::rethrow_exception(mappedRoomError(std::current_exception()));
    }

    std::optional<ZVCallInvite::Sealed> sealed;
    std::exception_ptr sealFailure;
    try {
        sealed = co_await sealInviteOrCloseRoom(*host, created, contactID);
    } catch (...) {
        dialing_ = false;
        throw;
    }

    withdrawCallHost();
    callHost_ = host;
    host->expectCallee(sealed->admitKey);

    cancelRequested_ = false;
    const Json request = publishOutgoing(
        ZVOutgoingCall{.to = contactID, .room = created.room, .startedAt = clock_.now()},
        {{"type", "call"}, {"to", contactID}, {"room", created.room}, {"invite", sealed->invite}, {"ref", freshRef()}});

    try {
        co_await send(request);
    } catch (const ZVContactsError&) {
        withdrawOutgoing();
        dialing_ = false;
        withdrawCallHost();
        sealFailure = std::current_exception();
    }
    if (sealFailure) {
        co_await host->closeCallRoom();
        placing_ = false;
        throw ZVContactsError(CKind::offline);
    }
    placing_ = false;
}

Task<ZVCallInvite::Sealed> ZVContacts::sealInviteOrCloseRoom(ZVCallRoomHost& host,
                                                             const ZVCallRoomHost::Created& created,
                                                             const QString& contactID) {
    std::exception_ptr failure;
    try {
        co_return sealer_->sealCall(created.join, contactID, created.room);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await host.closeCallRoom();
    placing_ = false;
    throw contactsErrorOr(failure, CKind::noKey);
}

ZVContactsError ZVContacts::contactsErrorOr(const std::exception_ptr& failure, CKind fallback) {
    try {
        std::rethrow_exception(failure);
    } catch (const ZVContactsError& error) {
        return error;
    } catch (...) {
        return fallback;
    }
}

Json ZVContacts::publishOutgoing(ZVOutgoingCall call, Json request) {
    // Published before it is sent, so that an answer that overtakes the send finds its call.
    outgoing_ = std::move(call);
    emitOutgoing();
    pendingCall_ = request;
    callRetry_ = 0;
    startWatch(ringingAckTimeout, ZVCallState::calling);
    return request;
}

void ZVContacts::withdrawOutgoing() {
    cancelWatch();
    outgoing_ = std::nullopt;
    pendingCall_.reset();
}

Task<> ZVContacts::callHosted(QString contactID, std::shared_ptr<ZVCallRoomGuest> guest, QString name) {
    if (connection_.peek() != ZVPresenceConnection::online()) throw ZVContactsError(CKind::offline);
    if (placing_ || outgoingIsLive() || activeCallID_.peek() || selfInSession_.peek())
        throw ZVContactsError(CKind::callActive);
    if (!sealer_->canCall(contactID)) throw ZVContactsError(CKind::noKey);

    withdrawCallHost();
    cancelRequested_ = false;
    hostedGuest_ = std::pair(std::move(guest), std::move(name));
    const Json request =
        publishOutgoing(ZVOutgoingCall{.to = contactID, .startedAt = clock_.now(), .calleeHosts = true},
                        {{"type", "call"}, {"to", contactID}, {"host", "callee"}, {"ref", freshRef()}});

    try {
        co_await send(request);
    } catch (const ZVContactsError&) {
        withdrawOutgoing();
        hostedGuest_.reset();
        throw;
    }
}

void ZVContacts::ringing(const Json& message) {
    const auto callID = jsonText(message, "call_id");
    if (!callID) return;
    if (std::exchange(cancelRequested_, false)) {
        sendNow(callIDMessage("cancel", *callID));
        return;
    }
    if (!outgoing_.peek() || outgoing_.peek()->state != ZVCallState::calling) return;
    pendingCall_.reset();
    editOutgoing([&](ZVOutgoingCall& call) {
        call.callID = *callID;
        call.state = ZVCallState::ringing;
        call.retrying = false;
    });
    emitOutgoing();
    startWatch(ringingTimeout, ZVCallState::ringing);
}

void ZVContacts::accepted(const Json& message) {
    const auto callID = jsonText(message, "call_id");
    if (!callID) return;
    const auto invite = jsonText(message, "invite");
    if (const auto waiter = acceptWaiters_.find(*callID); waiter != acceptWaiters_.end()) {
        const Promise<AcceptedCall> promise = waiter->second;
        acceptWaiters_.erase(waiter);
        promise.resolve(AcceptedCall{jsonText(message, "room").value_or(QString()), invite.value_or(QString()),
                                     peerID(jsonMember(message, "peer"))});
        return;
    }

    const auto& call = outgoing_.peek();
    if (!call || (call->callID && *call->callID != *callID) || isFinal(call->state) ||
        call->state == ZVCallState::accepted)
        return;
    const auto becomeAccepted = [&] {
        editOutgoing([&](ZVOutgoingCall& outgoing) {
            outgoing.callID = *callID;
            outgoing.state = ZVCallState::accepted;
            outgoing.retrying = false;
        });
        activeCallID_ = callID;
        cancelWatch();
        pendingCall_.reset();
    };

    if (!call->calleeHosts) {
        if (invite) return;
        becomeAccepted();
        dialing_ = false;
        if (!selfInSession_.peek()) {
            selfInSession_ = true;
            sendState();
        }
        emitOutgoing();
        return;
    }

    if (!invite || invite->isEmpty()) return;
    const QString to = call->to;
    becomeAccepted();
    emitOutgoing();
    const QString room = jsonText(message, "room").value_or(QString());
    const std::optional<QString> peer = peerID(jsonMember(message, "peer"));
    if (!hostedGuest_) {
        sendNow(callIDMessage("hangup", *callID));
        return;
    }
    auto [guest, name] = *std::exchange(hostedGuest_, std::nullopt);
    // The service routes the call, but only the contact that was called may hand us its room.
    if (peer && *peer != to) {
        hostedFailed(*callID, CKind::noKey);
        return;
    }
    log("call: принят — вхожу гостем в комнату вызванного");
    tasks_.start([this, callID = *callID, invite = *invite, room, to, guest, name] {
        // NOLINTNEXTLINE(clang-analyzer-core.CallAndMessage): the analyzer loses the structured bindings captured.
        return joinHosted(callID, invite, room, to, guest, name);
    });
}

Task<> ZVContacts::joinHosted(QString callID, QString invite, QString room, QString peer,
                              std::shared_ptr<ZVCallRoomGuest> guest, QString name) {
    ZVRoomInvite opened;
    try {
        opened = sealer_->openInvite(invite, peer, room);
    } catch (...) {
        hostedFailed(callID, contactsErrorOr(std::current_exception(), CKind::noKey));
        co_return;
    }
    const std::exception_ptr failure = co_await joinOrFailure(*guest, opened, name);
    if (failure) {
        hostedFailed(callID, contactsErrorOr(failure, CKind::offline));
        co_return;
    }
    if (activeCallID_.peek() == callID) emit(contacts_event::Joined{callID});
}

void ZVContacts::hostedFailed(const QString& callID, const ZVContactsError& error) {
    log("call: вход в комнату вызванного не удался — " + error.description());
    sendNow(callIDMessage("hangup", callID));
    if (activeCallID_.peek() == callID) activeCallID_ = std::nullopt;
    finishOutgoing(ZVCallState::ended, error);
}

void ZVContacts::callState(const Json& message) {
    const auto state = callStateFromRawValue(jsonText(message, "state").value_or(QString()));
    if (!state) return;
    const auto callID = jsonText(message, "call_id");
    log("call: итог " + rawValue(*state));

    const auto& call = outgoing_.peek();
    // A placed call that is over says nothing more; an outcome that matches it only by a missing id belongs to
    // the call answered here since, which must still end.
    if (call && !isFinal(call->state) && (!callID || !call->callID || *call->callID == *callID)) {
        if (call->state == ZVCallState::accepted) {
            if (*state != ZVCallState::ended) return;
            const auto endedID = call->callID;
            finishOutgoing(ZVCallState::ended, std::nullopt);
            activeCallID_ = std::nullopt;
            if (endedID) emit(contacts_event::CallEnded{*endedID});
        } else if (isFinal(*state)) {
            // Only an outcome ends a call; a passing state must not take its watchdog away.
            finishOutgoing(*state, std::nullopt);
        }
        return;
    }
    if (*state == ZVCallState::ended && callID && activeCallID_.peek() == *callID) {
        activeCallID_ = std::nullopt;
        withdrawCallHost();
        emit(contacts_event::CallEnded{*callID});
    }
}

void ZVContacts::serverError(const Json& message) {
    const QString code = jsonText(message, "code").value_or(QString());
    emit(contacts_event::ServerError{code});
    const auto callID = jsonText(message, "call_id");
    if (code == u"not_found") {
        if (!callID) {
            if (acceptWaiters_.size() == 1) {
                const Promise<AcceptedCall> promise = acceptWaiters_.begin()->second;
                acceptWaiters_.clear();
                promise.reject(ZVContactsError(CKind::callGone));
            }
            return;
        }
        if (const auto waiter = acceptWaiters_.find(*callID); waiter != acceptWaiters_.end()) {
            const Promise<AcceptedCall> promise = waiter->second;
            acceptWaiters_.erase(waiter);
            promise.reject(ZVContactsError(CKind::callGone));
        }
        if (containsValue(incoming_.peek(), *callID, &ZVIncomingCall::callID)) {
            removeIncoming(*callID);
            emit(contacts_event::IncomingStopped{*callID, ZVStopRingingReason::from(QStringLiteral("gone"))});
        }
        return;
    }
    static const std::map<QString, CKind> failures = {{"call_active", CKind::callActive},
                                                      {"rate_limited", CKind::rateLimited},
                                                      {"server_error", CKind::server},
                                                      {"invalid_request", CKind::server}};
    const auto failure = failures.find(code);
    if (failure != failures.end() && outgoing_.peek() && outgoing_.peek()->state == ZVCallState::calling)
        finishOutgoing(ZVCallState::ended, ZVContactsError(failure->second));
}

void ZVContacts::startWatch(double seconds, ZVCallState watched) {
    cancelWatch();
    const std::optional<double> startedAt =
        outgoing_.peek() ? std::optional(outgoing_.peek()->startedAt) : std::nullopt;
    callWatch_ = tasks_.start([this, seconds, watched, startedAt]() -> Task<> {
        co_await clock_.sleep(seconds);
        const auto& call = outgoing_.peek();
        const std::optional<double> now = call ? std::optional(call->startedAt) : std::nullopt;
        if (!call || call->state != watched || now != startedAt) co_return;
        log("call: watchdog " + rawValue(watched));
        if (watched == ZVCallState::ringing) {
            finishOutgoing(ZVCallState::missed, std::nullopt);
        } else if (watched == ZVCallState::calling && !retryCall()) {
            finishOutgoing(ZVCallState::ended, ZVContactsError(CKind::offline));
        }
    });
}

void ZVContacts::cancelWatch() {
    std::exchange(callWatch_, {}).cancel();
}

bool ZVContacts::retryCall() {
    if (!pendingCall_ || !started_ || callRetry_ >= callRetries || !outgoing_.peek() ||
        outgoing_.peek()->state != ZVCallState::calling)
        return false;
    ++callRetry_;
    log(QStringLiteral("call: нет ringing — переподключаю статусы и повторяю call (%1/%2)")
            .arg(callRetry_)
            .arg(callRetries));
    editOutgoing([](ZVOutgoingCall& call) { call.retrying = true; });
    emitOutgoing();
    startWatch(callingTimeout, ZVCallState::calling);
    if (socket_) socket_->reportSilent();
    reconnectNow();
    return true;
}

void ZVContacts::resendCall() {
    if (!pendingCall_ || !outgoing_.peek() || outgoing_.peek()->state != ZVCallState::calling) return;
    log("call: повтор call после переподключения (та же метка)");
    sendNow(*pendingCall_);
}

void ZVContacts::cancelCall() {
    const auto& call = outgoing_.peek();
    if (!call || (call->state != ZVCallState::calling && call->state != ZVCallState::ringing)) return;
    if (call->callID) {
        sendNow(callIDMessage("cancel", *call->callID));
    } else {
        cancelRequested_ = true;
    }
    finishOutgoing(ZVCallState::cancelled, std::nullopt);
}

void ZVContacts::dismissCall() {
    if (outgoing_.peek() && isFinal(outgoing_.peek()->state)) outgoing_ = std::nullopt;
}

void ZVContacts::finishOutgoing(ZVCallState state, std::optional<ZVContactsError> failure) {
    if (!outgoing_.peek()) return;
    cancelWatch();
    pendingCall_.reset();
    if (isFinal(outgoing_.peek()->state)) return;
    editOutgoing([&](ZVOutgoingCall& call) {
        call.state = state;
        call.failure = std::move(failure);
        call.retrying = false;
    });
    withdrawCallHost();
    emitOutgoing();
}

void ZVContacts::emitOutgoing() {
    if (const auto& call = outgoing_.peek()) emit(contacts_event::Outgoing{*call});
}

void ZVContacts::editOutgoing(const std::function<void(ZVOutgoingCall&)>& change) {
    std::optional<ZVOutgoingCall> call = outgoing_.peek();
    if (!call) return;
    change(*call);
    outgoing_ = std::move(call);
}

void ZVContacts::withdrawCallHost() {
    if (const auto host = std::exchange(callHost_, {}).lock()) host->expectCallee(std::nullopt);
}

void ZVContacts::hangup() {
    const auto callID = activeCallID_.peek();
    if (!callID) return;
    if (socket_ && connection_.peek() == ZVPresenceConnection::online()) {
        sendNow(callIDMessage("hangup", *callID));
    } else {
        pendingHangups_.insert(*callID);
        log("presence: -> hangup — после переподключения");
    }
    activeCallID_ = std::nullopt;
    if (outgoing_.peek() && outgoing_.peek()->callID == callID) {
        editOutgoing([](ZVOutgoingCall& call) { call.state = ZVCallState::ended; });
        cancelWatch();
        withdrawCallHost();
        emitOutgoing();
    } else {
        withdrawCallHost();
    }
}

void ZVContacts::helloCalls(const Json& calls) {
    std::set<QString> ids = std::exchange(pendingHangups_, {});
    if (calls.is_array()) {
        for (const Json& entry : calls) {
            const auto callID = jsonText(entry, "call_id");
            if (!callID || jsonText(entry, "state") != u"accepted") continue;
            const bool ours = activeCallID_.peek() == *callID ||
                              (outgoing_.peek() && outgoing_.peek()->callID == *callID) ||
                              acceptWaiters_.contains(*callID);
            if (!ours) ids.insert(*callID);
        }
    }
    for (const QString& callID : ids) {
        if (activeCallID_.peek() == callID) continue;
        log("call: hello — звонок без сессии, вешаю трубку");
        sendNow(callIDMessage("hangup", callID));
    }
}

std::optional<QString> ZVContacts::peerID(const Json& value) {
    if (value.is_string()) return jsonText(value);
    return jsonText(value, "id");
}

} // namespace zv
