// Being in a session, following the session's room, and the end of a call session.

#include "services/contacts/contacts.h"

#include "runtime/overloaded.h"

#include <QEventLoop>
#include <QTimer>

namespace zv {

namespace {

Json stateMessage(bool inSession, bool hostsCalls) {
    Json message = {{"type", "state"}, {"in_session", inSession}};
    if (hostsCalls) message["hosts_calls"] = true;
    return message;
}

/// The reason why the followed room's session is over, or none for an event that does not end it.
std::optional<QString> endingOf(const ZVRoomEvent& event) {
    if (std::holds_alternative<RoomEvent::Declined>(event)) return QStringLiteral("не впустили");
    if (std::holds_alternative<RoomEvent::Ended>(event)) return QStringLiteral("комната кончилась");
    if (std::holds_alternative<RoomEvent::Lost>(event)) return QStringLiteral("место потеряно");
    if (const auto* connection = std::get_if<RoomEvent::Connection>(&event)) {
        switch (connection->state.kind) {
        case ZVRoomConnection::lost: return QStringLiteral("место потеряно");
        case ZVRoomConnection::closed: return QStringLiteral("соединение комнаты закрыто");
        case ZVRoomConnection::finished: return QStringLiteral("комната закрыта");
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

void ZVContacts::sendState() {
    if (connection_.peek() != ZVPresenceConnection::online()) return;
    sendNow(stateMessage(selfInSession_.peek(), hostsCalls_.peek()));
}

void ZVContacts::setInSession(bool inSession) {
    if (!selfInSession_.set(inSession)) return;
    sendState();
}

int ZVContacts::follow(ZVRoomCore& room) {
    const Lifetime::Token alive = lifetime_.token();
    return room.addObserver([this, alive, &room](const ZVRoomEvent& event) {
        if (alive.expired()) return;
        if (const auto reason = endingOf(event)) {
            sessionOver(*reason);
        } else if (std::holds_alternative<RoomEvent::Admitted>(event)) {
            if (!selfInSession_.peek()) setInSession(true);
        } else if (const auto* connection = std::get_if<RoomEvent::Connection>(&event)) {
            // While a call is being placed, its own room coming online is no session yet.
            if (connection->state.kind == ZVRoomConnection::online && room.role() == ZVRoomRole::host && !placing_ &&
                !dialing_ && !selfInSession_.peek())
                setInSession(true);
        }
    });
}

void ZVContacts::sessionOver(QString reason) {
    const auto& call = outgoing_.peek();
    const bool callUnderWay = call && (call->state == ZVCallState::calling || call->state == ZVCallState::ringing ||
                                       call->state == ZVCallState::accepted);
    const bool underWay = activeCallID_.peek() || selfInSession_.peek() || callUnderWay || dialing_;
    if (underWay) log("call: конец сессии (" + reason + ")");
    cancelCall();
    hangup();
    if (outgoing_.peek() && outgoing_.peek()->state == ZVCallState::accepted)
        finishOutgoing(ZVCallState::ended, std::nullopt);
    dialing_ = false;
    selfInSession_ = false;
    if (underWay) sendState();
}

std::optional<QStringList> ZVContacts::lastWords(const QString& reason) {
    // A call that still rings is cancelled on the way out as well, or the contact's side would ring on until its
    // own time is up: the process ends right after, before a cancel sent the usual way would leave.
    const auto& placed = outgoing_.peek();
    const std::optional<QString> ringing =
        placed && (placed->state == ZVCallState::calling || placed->state == ZVCallState::ringing) ? placed->callID
                                                                                                   : std::nullopt;
    if (!socket_ || connection_.peek() != ZVPresenceConnection::online() ||
        (!activeCallID_.peek() && !selfInSession_.peek() && !ringing)) {
        sessionOver(reason);
        return std::nullopt;
    }
    log("call: конец сессии (" + reason + ")");
    std::vector<Json> messages;
    if (ringing) {
        messages.push_back({{"type", "cancel"}, {"call_id", *ringing}});
        finishOutgoing(ZVCallState::cancelled, std::nullopt);
    }
    if (const auto& callID = activeCallID_.peek()) messages.push_back({{"type", "hangup"}, {"call_id", *callID}});
    messages.push_back(stateMessage(false, false));
    QStringList texts;
    for (const Json& message : messages) {
        logOut(message, true);
        texts << QString::fromUtf8(dumpJson(message));
    }
    activeCallID_ = std::nullopt;
    selfInSession_ = false;
    return texts;
}

void ZVContacts::sessionOverWithoutTheLoop(QString reason) {
    const auto socket = socket_;
    const std::optional<QStringList> texts = lastWords(reason);
    if (!texts) return;
    // A send hands its text to the socket before it returns.
    TaskScope sender;
    for (const QString& text : *texts) {
        sender.startNow([&socket, text]() -> Task<> {
            try {
                co_await socket->send(text);
            } catch (const ZVContactsError&) {
                // Go on with the next: a goodbye is best effort.
            }
        });
    }
    socket->close();
}

void ZVContacts::sessionOverBeforeExit(QString reason, double timeoutSeconds) {
    const auto socket = socket_;
    const std::optional<QStringList> lastTexts = lastWords(reason);
    if (!lastTexts) return;
    const QStringList& texts = *lastTexts;

    // The socket belongs to this thread, so its sends are flushed here: a bounded loop of its own runs
    // until the service has confirmed that it has them, or the time is up.
    QEventLoop wait;
    bool done = false;
    TaskScope sender;
    sender.startNow([&]() -> Task<> {
        for (const QString& text : texts) {
            try {
                co_await socket->send(text);
            } catch (const ZVContactsError&) {
                // Go on with the next: a goodbye is best effort.
            }
        }
        co_await socket->confirm(timeoutSeconds);
        done = true;
        wait.quit();
    });
    if (!done) {
        QTimer::singleShot(static_cast<int>(timeoutSeconds * 1000), &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!done) log("call: выход — отправка не подтвердилась за " + QString::number(timeoutSeconds) + " с");
}

} // namespace zv
