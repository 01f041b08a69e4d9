// The hub's room API, which the producer's side uses.

#include "services/talk/signaling/hub_signaling.h"

#include "runtime/numbers.h"
#include "services/placement/net_hosts.h"

namespace zv {
namespace {

constexpr double kCreateTimeoutSeconds = 15;
constexpr int kCreated = 201;
constexpr int kNoContent = 204;
constexpr int kNotFound = 404;
constexpr int kUnavailable = 503;

HttpRequest roomsRequest(const QByteArray& method, QUrl url, const QString& subpath, const QString& token,
                         double timeoutSeconds) {
    url.setPath("/api/rooms" + subpath, QUrl::StrictMode);
    return {.url = url,
            .method = method,
            .headers = {{"Authorization", "Bearer " + token.toUtf8()}},
            .timeoutSeconds = timeoutSeconds};
}

ZVTalkInvite inviteOf(const Json& reply) {
    const auto text = [&reply](std::string_view key) { return jsonText(reply, key).value_or(QString()); };
    return {.room = text("room"),
            .inviteURL = text("invite_url"),
            .joinURL = text("join_url"),
            .wsURL = text("ws_url"),
            .producerKey = text("producer_key"),
            .expiresAt = saturate(jsonNumber(reply, "expires_at").value_or(0))};
}

ZVTalkError creationRefusal(int status, const QString& errorWord) {
    if (status == kUnavailable && errorWord == "rooms-limit") {
        return ZVTalkError(
            "hub: открыто слишком много комнат (rooms-limit) — комната не создана; старые закроются по сроку");
    }
    return ZVTalkError(formatText("hub: комната не создана (HTTP %d %s)", status, qUtf8Printable(errorWord)));
}

} // namespace

Task<ZVTalkInvite> ZVHubSignaling::createRoomAt(QUrl base, QString token) {
    try {
        // The request is the channel's own, so that `invalidate` ends it.
        co_return co_await requests_.share(requestRoom(std::move(base), std::move(token)));
    } catch (const NetError& error) {
        throw ZVTalkError(error.what());
    } catch (const Cancelled& cancelled) {
        throwIfCancelled();
        throw ZVTalkError(cancelled.what());
    }
}

Task<ZVTalkInvite> ZVHubSignaling::requestRoom(QUrl base, QString token) {
    const HttpSession session = ZVNet::session(base);
    const HttpResponse response = co_await session.data(roomsRequest("POST", base, {}, token, kCreateTimeoutSeconds));
    const auto reply = parseJsonObject(response.body);
    if (response.status != kCreated || !reply) {
        throw creationRefusal(response.status, jsonText(reply.value_or(Json()), "error").value_or(QString()));
    }
    const ZVTalkInvite invite = inviteOf(*reply);
    setServer(base, invite.producerKey);
    attachment_.log("комната создана, срок " + QString::number(invite.expiresAt));
    co_return invite;
}

Task<ZVHubSignaling::Deletion> ZVHubSignaling::deleteRoom(QString room, QUrl base, QString token,
                                                          double timeoutSeconds) {
    // An escaped letter, digit or one of "-._~" is the same character to a URL, and goes out unescaped: an id of
    // dots would be read as a step in the path however it were written, so it is refused.
    if (room.isEmpty() || room == "." || room == "..") co_return Deletion{false, "плохой id комнаты"};
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(room, {}, "-._~"));
    const HttpSession session = ZVNet::session(base);
    try {
        const HttpRequest request = roomsRequest("DELETE", base, "/" + segment, token, timeoutSeconds);
        const int status = (co_await withTimeout(*session.clock, timeoutSeconds, session.data(request))).status;
        co_return Deletion{status == kNoContent || status == kNotFound, formatText("HTTP %d", status)};
    } catch (const NetError& error) {
        co_return Deletion{false, error.what()};
    } catch (const TimedOut& error) {
        co_return Deletion{false, error.what()};
    }
}

} // namespace zv
