// Calls that ring here, and answering them.

#include "services/contacts/contacts.h"

#include "services/room/room_error.h"

namespace zv {

namespace {

using CKind = ZVContactsError::Kind;

constexpr std::int64_t kDefaultRingSeconds = 45;

Json callIDMessage(const char* type, const QString& callID) {
    return {{"type", type}, {"call_id", callID}};
}

} // namespace

void ZVContacts::incomingCall(const Json& message) {
    const auto callID = jsonText(message, "call_id");
    const Json* from = jsonObject(message, "from");
    const auto fromID = from ? jsonText(*from, "id") : std::nullopt;
    if (!callID || !fromID) return;
    if (containsValue(incoming_.peek(), *callID, &ZVIncomingCall::callID)) return;
    if (incoming_.peek().size() >= ringingLimit) {
        if (!std::exchange(refusingRings_, true))
            log(formatText("call: уже звонят %zu, новые звонки не принимаю, пока не освободится место", ringingLimit));
        return;
    }
    refusingRings_ = false;

    ZVIncomingCall call{.callID = *callID, .fromID = *fromID, .fromName = jsonText(*from, "name").value_or(QString())};
    if (const Json* avatar = jsonObject(*from, "avatar")) call.avatar = ZVContactAvatar::fromJson(*avatar);
    call.ringSeconds = jsonInteger(message, "ring_seconds").value_or(kDefaultRingSeconds);
    call.receivedAt = clock_.now();
    call.calleeHosts = jsonText(message, "host") == u"callee";
    incoming_.edit().push_back(call);
    emit(contacts_event::IncomingCall{call});
}

void ZVContacts::removeIncoming(const QString& callID) {
    std::vector<ZVIncomingCall> list = incoming_.peek();
    std::erase_if(list, [&](const ZVIncomingCall& call) { return call.callID == callID; });
    incoming_ = std::move(list);
}

Task<> ZVContacts::accept(QString callID, std::shared_ptr<ZVCallRoomGuest> guest, QString name) {
    const auto found = std::ranges::find(incoming_.peek(), callID, &ZVIncomingCall::callID);
    if (found == incoming_.peek().end()) throw ZVContactsError(CKind::callGone);
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the list may change while this waits.
    const ZVIncomingCall call = *found;
    if (acceptWaiters_.contains(callID)) throw ZVContactsError(CKind::alreadyAnswering);
    if (connection_.peek() != ZVPresenceConnection::online()) throw ZVContactsError(CKind::offline);
    if (call.calleeHosts) throw ZVContactsError(CKind::protocolError);

    const AcceptedCall reply = co_await answer(callID, callIDMessage("accept", callID));
    removeIncoming(callID);
    const auto refuse = [&](const ZVContactsError& error) {
        sendNow(callIDMessage("hangup", callID));
        return error;
    };
    if (reply.invite.isEmpty()) throw refuse(CKind::protocolError);
    // Only the caller whose call rang here may hand us a room; another contact's invite is refused.
    if (reply.peer && *reply.peer != call.fromID) throw refuse(CKind::noKey);

    ZVRoomInvite opened;
    try {
        opened = sealer_->openInvite(reply.invite, call.fromID, reply.room);
    } catch (...) {
        throw refuse(contactsErrorOr(std::current_exception(), CKind::noKey));
    }
    const std::exception_ptr failure = co_await joinOrFailure(*guest, opened, name);
    if (failure) {
        sendNow(callIDMessage("hangup", callID));
        std::rethrow_exception(failure);
    }
    activeCallID_ = callID;
    emit(contacts_event::Joined{callID});
}

Task<> ZVContacts::acceptHosting(QString callID, std::shared_ptr<ZVCallRoomHost> host) {
    const auto found = std::ranges::find(incoming_.peek(), callID, &ZVIncomingCall::callID);
    if (found == incoming_.peek().end()) throw ZVContactsError(CKind::callGone);
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the list may change while this waits.
    const ZVIncomingCall call = *found;
    if (acceptWaiters_.contains(callID) || placing_) throw ZVContactsError(CKind::alreadyAnswering);
    if (connection_.peek() != ZVPresenceConnection::online()) throw ZVContactsError(CKind::offline);
    if (!sealer_->canCall(call.fromID)) {
        log("call: принять хозяином — нет ключа контакта, отклоняю");
        decline(callID);
        throw ZVContactsError(CKind::noKey);
    }
    placing_ = true;

    ZVCallRoomHost::Created created;
    std::exception_ptr failure;
    try {
        created = co_await host->createCallRoom();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        placing_ = false;
        try {
            std::rethrow_exception(failure);
        } catch (const ZVRoomError& error) {
            if (error.kind == ZVRoomError::Kind::account && error.accountError)
                throw contactsErrorOf(*error.accountError);
            if (error.kind == ZVRoomError::Kind::offline) throw ZVContactsError(CKind::offline);
            throw ZVContactsError(CKind::server);
        }
    }

    const ZVCallInvite::Sealed sealed = co_await sealInviteOrCloseRoom(*host, created, call.fromID);
    withdrawCallHost();
    callHost_ = host;
    host->expectCallee(sealed.admitKey);

    const Json message = {{"type", "accept"}, {"call_id", callID}, {"room", created.room}, {"invite", sealed.invite}};
    try {
        co_await answer(callID, message);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        log("call: принять хозяином — не вышло, комната закрыта");
        withdrawCallHost();
        co_await host->closeCallRoom();
        removeIncoming(callID);
        placing_ = false;
        std::rethrow_exception(failure);
    }
    removeIncoming(callID);
    activeCallID_ = callID;
    if (!selfInSession_.peek()) {
        selfInSession_ = true;
        sendState();
    }
    emit(contacts_event::Joined{callID});
    placing_ = false;
}

Task<ZVContacts::AcceptedCall> ZVContacts::answer(QString callID, Json message) {
    // The waiter is in place before the accept goes out, so that an immediate "accepted" finds it.
    const Promise<AcceptedCall> waiter;
    acceptWaiters_[callID] = waiter;
    // Only this answer's own waiter: one of a later accept of the same call keeps its own send and time.
    const auto giveUp = [this, callID, waiter] {
        const auto current = acceptWaiters_.find(callID);
        if (current == acceptWaiters_.end() || current->second != waiter) return;
        acceptWaiters_.erase(current);
        waiter.reject(ZVContactsError(CKind::offline));
    };
    tasks_.start([this, message, giveUp]() -> Task<> {
        try {
            co_await send(message);
        } catch (const ZVContactsError&) {
            giveUp();
        }
    });
    tasks_.start([this, giveUp]() -> Task<> {
        co_await clock_.sleep(acceptTimeout);
        giveUp();
    });
    co_return co_await waiter;
}

void ZVContacts::decline(QString callID) {
    if (!containsValue(incoming_.peek(), callID, &ZVIncomingCall::callID)) return;
    sendNow(callIDMessage("decline", callID));
    removeIncoming(callID);
}

void ZVContacts::stopRinging(const Json& message) {
    auto callID = jsonText(message, "call_id");
    if (!callID && incoming_.peek().size() == 1) callID = incoming_.peek().front().callID;
    if (!callID) return;
    const auto reason = ZVStopRingingReason::from(jsonText(message, "reason"));
    const std::size_t before = incoming_.peek().size();
    removeIncoming(*callID);
    if (const auto waiter = acceptWaiters_.find(*callID); waiter != acceptWaiters_.end()) {
        const Promise<AcceptedCall> promise = waiter->second;
        acceptWaiters_.erase(waiter);
        promise.reject(ZVContactsError(CKind::callGone));
    }
    if (incoming_.peek().size() < before) emit(contacts_event::IncomingStopped{*callID, reason});
}

void ZVContacts::failWaiters(const ZVContactsError& error) {
    const auto waiters = std::exchange(acceptWaiters_, {});
    for (const auto& [callID, waiter] : waiters) waiter.reject(error);
}

} // namespace zv
