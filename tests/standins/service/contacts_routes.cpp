#include "standins/service/contacts_routes.h"

#include <QDateTime>
#include <QTimer>

namespace zv::standin {
namespace {

using nlohmann::json;

const Response kDone{204};
/// How long a callee is told that a call rings, and how long it rings there.
constexpr int kRingSeconds = 45;

std::string dateText(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000), Qt::UTC)
        .toString(Qt::ISODateWithMs)
        .toStdString();
}

double nowSeconds() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000;
}

QString textOf(const json& message, const char* member) {
    const auto found = message.find(member);
    return found != message.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

} // namespace

ContactsRoutes::ContactsRoutes(WebServer& server, AccountRoutes& accounts) : server_(server), accounts_(accounts) {
    addRestRoutes();
    server_.routeUpgrade("/v1/presence/ws", [this](Upgrade& upgrade) { offer(upgrade); });
}

// What a test asks for

void ContactsRoutes::befriend(const QString& first, const QString& second) {
    server_.run([&] {
        contacts_[first].try_emplace(second, Contact{second});
        contacts_[second].try_emplace(first, Contact{first});
    });
}

int ContactsRoutes::socketsOf(const QString& account) {
    return server_.run([&] {
        return static_cast<int>(std::ranges::count_if(
            presences_, [&](const Presence& p) { return p.account == account && !p.socket.isNull(); }));
    });
}

std::vector<json> ContactsRoutes::receivedFrom(const QString& account) {
    return server_.run([&] { return received_[account]; });
}

QByteArray ContactsRoutes::everythingSeen() {
    return server_.run([&] { return seen_; });
}

QStringList ContactsRoutes::fromRoomReports(const QString& account) {
    return server_.run([&] { return fromRoom_[account]; });
}

std::vector<json> ContactsRoutes::telemetry() {
    return server_.run([&] { return telemetry_; });
}

void ContactsRoutes::inject(const QString& account, const json& message) {
    server_.run([&] { sendTo(account, message); });
}

void ContactsRoutes::cut(const QString& account) {
    server_.run([&] {
        // An abort says at once that the socket is gone, and that takes its presence out of the list.
        std::vector<QPointer<QWebSocket>> sockets;
        for (const Presence& presence : presences_)
            if (presence.account == account && presence.socket) sockets.push_back(presence.socket);
        for (const QPointer<QWebSocket>& socket : sockets)
            if (socket) socket->abort();
    });
}

void ContactsRoutes::setMute(bool mute) {
    server_.run([&] { mute_ = mute; });
}

void ContactsRoutes::refuseUpgrades(std::optional<int> status) {
    server_.run([&] { refusal_ = status; });
}

// The REST API

void ContactsRoutes::addRestRoutes() {
    server_.route("GET", "/v1/contacts", [this](const Request& request) {
        return Response::json({{"contacts", contactList(accounts_.accountOf(request).id)}});
    });
    server_.route("DELETE", "/v1/contacts/*", [this](const Request& request) {
        contacts_[accounts_.accountOf(request).id].erase(request.lastSegment());
        return kDone;
    });
    for (const char* action : {"block", "unblock"}) {
        server_.route("POST", QString("/v1/contacts/*/") + action, [this, action](const Request& request) {
            const QString me = accounts_.accountOf(request).id;
            const QStringList segments = request.path.split('/');
            const QString id = QUrl::fromPercentEncoding(segments.value(segments.size() - 2).toUtf8());
            auto& mine = contacts_[me];
            const auto contact = mine.find(id);
            if (contact == mine.end()) throw apiError(404, "not_found");
            contact->second.blocked = QByteArray(action) == "block";
            return kDone;
        });
    }
    server_.route("POST", "/v1/contacts/from-room", [this](const Request& request) {
        const QString me = accounts_.accountOf(request).id;
        seen_ += request.body;
        const QString room = request.text("room");
        if (room.isEmpty()) throw apiError(400, "invalid_request");
        fromRoom_[me] << room;
        auto& members = roomMembers_[room];
        members.insert(me);
        const double now = nowSeconds();
        for (const QString& other : members) {
            if (other == me) continue;
            for (const auto& [a, b] : {std::pair(me, other), std::pair(other, me)}) {
                Contact& contact = contacts_[a].try_emplace(b, Contact{b}).first->second;
                contact.lastSessionAt = now;
            }
            sendTo(me, {{"type", "contacts-changed"}});
            sendTo(other, {{"type", "contacts-changed"}});
        }
        return kDone;
    });
    server_.route("POST", "/v1/telemetry/session", [this](const Request& request) {
        accounts_.accountOf(request);
        telemetry_.push_back(request.json());
        return kDone;
    });
}

json ContactsRoutes::contactList(const QString& account) {
    json list = json::array();
    for (const auto& [id, contact] : contacts_[account]) {
        const AccountRoutes::Account* other = accountByID(id);
        json entry{{"id", id.toStdString()},
                   {"name", other ? other->name.toStdString() : std::string()},
                   {"status", contact.blocked ? "offline" : statusOf(id).toStdString()},
                   {"blocked", contact.blocked}};
        if (contact.lastSessionAt) entry["last_session_at"] = dateText(*contact.lastSessionAt);
        list.push_back(entry);
    }
    return list;
}

const AccountRoutes::Account* ContactsRoutes::accountByID(const QString& id) {
    return accounts_.accountWithID(id);
}

// The presence socket

void ContactsRoutes::offer(Upgrade& upgrade) {
    if (refusal_) throw apiError(*refusal_, "unavailable");
    const QString account = accounts_.accountOf(upgrade.request).id;
    upgrade.onOpen = [this, account](QWebSocket& socket) { open(account, socket); };
}

void ContactsRoutes::open(const QString& account, QWebSocket& socket) {
    Presence& presence = presences_.emplace_back(Presence{account, &socket});
    Presence* place = &presence;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, server_.context(),
                     [this, place](const QString& text) { onMessage(*place, text); });
    QObject::connect(&socket, &QWebSocket::disconnected, server_.context(), [this, place] { gone(place); });

    json contacts = json::array();
    for (const auto& [id, contact] : contacts_[account])
        contacts.push_back({{"id", id.toStdString()}, {"status", statusOf(id).toStdString()}});
    json calls = json::array();
    for (const Call& call : calls_)
        if ((call.from == account || call.to == account) && call.state == "accepted")
            calls.push_back({{"call_id", call.id.toStdString()}, {"state", "accepted"}});
    sendOn(presence, {{"type", "hello"}, {"contacts", contacts}, {"calls", calls}});
    tellContactsAbout(account);
}

void ContactsRoutes::gone(Presence* presence) {
    const QString account = presence->account;
    presences_.remove_if([presence](const Presence& p) { return &p == presence; });
    for (Call& call : calls_)
        if (call.answeredBy == presence) call.answeredBy = nullptr;
    tellContactsAbout(account);
}

void ContactsRoutes::onMessage(Presence& presence, const QString& text) {
    seen_ += text.toUtf8() + '\n';
    const json message = json::parse(text.toStdString(), nullptr, false);
    received_[presence.account].push_back(message);
    if (mute_ || !message.is_object()) return;
    const QString type = textOf(message, "type");
    if (type == "ping") {
        sendOn(presence, {{"type", "pong"}});
    } else if (type == "state") {
        presence.inSession = message.value("in_session", false);
        tellContactsAbout(presence.account);
    } else if (type == "call") {
        onCall(presence, message);
    } else if (type == "accept") {
        onAccept(presence, message);
    } else if (type == "decline" || type == "cancel" || type == "hangup") {
        onEnd(presence, message, type);
    }
}

void ContactsRoutes::onCall(Presence& presence, const json& message) {
    const QString to = textOf(message, "to");
    const QString ref = textOf(message, "ref");
    // A resent request is the same call: it is confirmed again, not placed twice.
    for (const Call& call : calls_) {
        if (call.ref == ref && call.from == presence.account) {
            sendOn(presence, {{"type", "ringing"}, {"call_id", call.id.toStdString()}});
            return;
        }
    }
    const auto mine = contacts_[presence.account].find(to);
    if (mine == contacts_[presence.account].end() || mine->second.blocked || statusOf(to) == "offline") {
        sendOn(presence, {{"type", "error"}, {"code", "not_found"}});
        return;
    }
    const bool busy = std::ranges::any_of(calls_, [&](const Call& call) {
        return (call.to == to || call.from == to) && (call.state == "ringing" || call.state == "accepted");
    });
    Call& call = calls_.emplace_back(Call{.id = QString("call-%1").arg(++nextCall_),
                                          .ref = ref,
                                          .from = presence.account,
                                          .to = to,
                                          .room = textOf(message, "room"),
                                          .invite = textOf(message, "invite"),
                                          .calleeHosts = textOf(message, "host") == "callee"});
    if (busy) {
        call.state = "busy";
        sendOn(presence, {{"type", "call-state"}, {"call_id", call.id.toStdString()}, {"state", "busy"}});
        return;
    }
    const AccountRoutes::Account* caller = accountByID(presence.account);
    json incoming{
        {"type", "incoming"},
        {"call_id", call.id.toStdString()},
        {"from", {{"id", presence.account.toStdString()}, {"name", caller ? caller->name.toStdString() : ""}}},
        {"ring_seconds", kRingSeconds}};
    if (call.calleeHosts) incoming["host"] = "callee";
    sendTo(to, incoming);
    sendOn(presence, {{"type", "ringing"}, {"call_id", call.id.toStdString()}});
    // The caller hears nothing of it: its own watch gives up on the ring.
    QTimer::singleShot(std::chrono::seconds(kRingSeconds), server_.context(), [this, id = call.id] { ringOut(id); });
}

void ContactsRoutes::ringOut(const QString& id) {
    Call* call = findCall(id);
    if (!call || call->state != "ringing") return;
    call->state = "missed";
    sendTo(call->to, {{"type", "stop-ringing"}, {"call_id", id.toStdString()}, {"reason", "missed"}});
}

void ContactsRoutes::onAccept(Presence& presence, const json& message) {
    Call* call = findCall(textOf(message, "call_id"));
    if (!call || call->to != presence.account || call->state != "ringing") {
        sendOn(presence, {{"type", "error"}, {"code", "not_found"}, {"call_id", message.value("call_id", "")}});
        return;
    }
    call->state = "accepted";
    call->answeredBy = &presence;
    const std::string id = call->id.toStdString();
    if (call->calleeHosts) {
        // The callee made the room: its invite goes to the caller, and the callee hears only that it worked.
        sendTo(call->from, {{"type", "accepted"},
                            {"call_id", id},
                            {"room", textOf(message, "room").toStdString()},
                            {"invite", textOf(message, "invite").toStdString()},
                            {"peer", {{"id", call->to.toStdString()}}}});
        sendOn(presence, {{"type", "accepted"}, {"call_id", id}, {"peer", {{"id", call->from.toStdString()}}}});
    } else {
        sendTo(call->from, {{"type", "accepted"}, {"call_id", id}, {"peer", {{"id", call->to.toStdString()}}}});
        sendOn(presence, {{"type", "accepted"},
                          {"call_id", id},
                          {"room", call->room.toStdString()},
                          {"invite", call->invite.toStdString()},
                          {"peer", {{"id", call->from.toStdString()}}}});
    }
    sendTo(call->to, {{"type", "stop-ringing"}, {"call_id", id}, {"reason", "accepted-elsewhere"}}, &presence);
}

void ContactsRoutes::onEnd(Presence& presence, const json& message, const QString& type) {
    Call* call = findCall(textOf(message, "call_id"));
    if (!call || (call->from != presence.account && call->to != presence.account)) {
        sendOn(presence, {{"type", "error"}, {"code", "not_found"}, {"call_id", message.value("call_id", "")}});
        return;
    }
    const std::string id = call->id.toStdString();
    const bool wasRinging = call->state == "ringing";
    call->state = type == "decline" ? "declined" : type == "cancel" ? "cancelled" : "ended";
    if (wasRinging)
        sendTo(call->to, {{"type", "stop-ringing"}, {"call_id", id}, {"reason", call->state.toStdString()}});
    const QString other = presence.account == call->from ? call->to : call->from;
    sendTo(other, {{"type", "call-state"}, {"call_id", id}, {"state", call->state.toStdString()}});
}

ContactsRoutes::Call* ContactsRoutes::findCall(const QString& id) {
    const auto call = std::ranges::find(calls_, id, &Call::id);
    return call == calls_.end() ? nullptr : &*call;
}

void ContactsRoutes::sendTo(const QString& account, const json& message, const Presence* except) {
    for (const Presence& presence : presences_)
        if (presence.account == account && &presence != except) sendOn(presence, message);
}

void ContactsRoutes::sendOn(const Presence& presence, const json& message) {
    if (presence.socket) presence.socket->sendTextMessage(QString::fromStdString(message.dump()));
}

QString ContactsRoutes::statusOf(const QString& account) const {
    QString status = "offline";
    for (const Presence& presence : presences_) {
        if (presence.account != account || presence.socket.isNull()) continue;
        if (presence.inSession) return "in_session";
        status = "online";
    }
    return status;
}

void ContactsRoutes::tellContactsAbout(const QString& account) {
    const json message{
        {"type", "status"}, {"user", account.toStdString()}, {"status", statusOf(account).toStdString()}};
    for (const auto& [id, contact] : contacts_[account])
        if (!contact.blocked) sendTo(id, message);
}

} // namespace zv::standin
