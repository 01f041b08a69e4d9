#include "services/room/url_transport.h"

#include "runtime/json_record.h"
#include "runtime/net/web_socket.h"
#include "services/placement/net_hosts.h"
#include "services/room/room_wire.h"

namespace zv {
namespace {

using Kind = ZVRoomError::Kind;

constexpr double kTimeoutSeconds = 20;
constexpr std::uint64_t kMaxMessageBytes = 1 << 20;
constexpr std::int64_t kDefaultCapacity = 2;

enum HttpStatus {
    kSwitchingProtocols = 101,
    kCreated = 201,
    kBadRequest = 400,
    kUnauthorized = 401,
    kNotFound = 404,
    kConflict = 409,
    kUpgradeRequired = 426,
    kTooManyRequests = 429,
    kServiceUnavailable = 503,
};

/// The refusals that creating and connecting share. `outdated` is who must update unless the service says.
ZVRoomError commonRefusal(const HttpResponse& response, ZVRoomApp outdated) {
    switch (response.status) {
    case kBadRequest: return Kind::badRequest;
    case kTooManyRequests: return ZVRoomError::rateLimited(response.retryAfter());
    case kUpgradeRequired: {
        const QString named = QString::fromLatin1(response.headers.value(ZVRoomProtocol::updateHeader).value_or(""));
        return ZVRoomError::updateRequired(roomAppFromRawValue(named).value_or(outdated));
    }
    default: return ZVRoomError::server(response.status);
    }
}

ZVRoomError socketRefusal(const HttpResponse& response) {
    switch (response.status) {
    case kSwitchingProtocols: return Kind::offline;
    case kNotFound: return Kind::unavailable;
    case kConflict: return Kind::waitingFull;
    default: return commonRefusal(response, ZVRoomApp::artist);
    }
}

[[noreturn]] void throwCreationRefusal(const HttpResponse& response) {
    const auto word = jsonText(parseJson(response.body).value_or(Json()), "error");
    if (response.status == kUnauthorized) {
        using Account = ZVAccountError::Kind;
        throw ZVAccountError(word == "token-expired" ? Account::tokenExpired : Account::tokenInvalid);
    }
    if (word == "rooms-limit" && response.status == kTooManyRequests) throw ZVRoomError(Kind::roomsLimit);
    if (word == "rooms-limit" && response.status == kServiceUnavailable) throw ZVRoomError(Kind::noCapacity);
    throw commonRefusal(response, ZVRoomApp::studio);
}

ZVRoomCreateReply decodeCreateReply(JsonRecord reply) {
    const ZVRoomLinkInfo link = JsonRecord::valueOf(RoomWire::linkInfo(reply.json()));
    return {.created = {.room = reply.required<QString>("room"),
                        .participant = reply.required<QString>("participant"),
                        .capacity = jsonInteger(reply.json(), "capacity").value_or(kDefaultCapacity),
                        .expiresAt = link.expiresAt,
                        .link = link},
            .hostSecret = reply.required<QString>("host_secret")};
}

/// Gives a WebSocket's failures the room client's names.
class ServiceSocket : public ZVRoomSocket {
public:
    ServiceSocket(const HttpSession& session, HttpRequest request)
        : clock_(*session.clock), socket_(session, std::move(request), kMaxMessageBytes) {}

    void send(const QString& text) override {
        if (!socket_.send(text)) throw ZVRoomError(Kind::offline);
    }

    Task<QString> receive() override {
        try {
            co_return (co_await socket_.receive()).text();
        } catch (const WebSocket::Refused& refused) {
            throw socketRefusal(refused.response);
        } catch (const WebSocket::Closed& closed) {
            if (!closed.code) throw ZVRoomError(Kind::offline);
            throw ZVRoomError::closed(closed.reason.isEmpty() ? std::nullopt : std::optional(closed.reason));
        } catch (const NetError&) {
            throw ZVRoomError(Kind::offline);
        }
    }

    /// The request's time-out ends with the upgrade; a service that then says nothing must not hold us for ever.
    Task<QString> receiveFirst() {
        try {
            co_return co_await withTimeout(clock_, kTimeoutSeconds, receive());
        } catch (const TimedOut&) {
            throw ZVRoomError(Kind::offline);
        }
    }

    void close() override { socket_.close(); }
    Task<> gone() override { return socket_.gone(); }
    Task<bool> ping(double timeoutSeconds) override { return socket_.ping(timeoutSeconds); }

    [[nodiscard]] int upgradeStatus() const { return socket_.response() ? socket_.response()->status : 0; }

private:
    Clock& clock_;
    WebSocket socket_;
};

} // namespace

ZVRoomURLTransport::ZVRoomURLTransport(ZVRoomProtocol protocol, std::optional<HttpSession> urlSession, LogLine log)
    : protocol_(std::move(protocol)), urlSession_(urlSession), log_(std::move(log)) {}

Task<ZVRoomCreateReply> ZVRoomURLTransport::createRoom(QString host, QString access,
                                                       std::optional<std::int64_t> capacity,
                                                       std::optional<QString> linkRole) {
    Json body = Json::object();
    if (capacity) body["capacity"] = *capacity;
    if (linkRole) body["link_role"] = *linkRole;
    HttpRequest request{
        .url = QUrl("https://" + host + "/v1/rooms"),
        .method = "POST",
        .headers = {{"Authorization", "Bearer " + access.toUtf8()}, {"Content-Type", "application/json"}},
        .body = dumpJson(body),
        .timeoutSeconds = kTimeoutSeconds,
    };
    protocol_.stamp(request, false);

    const HttpSession session = sessionFor(host);
    HttpResponse response;
    try {
        response = co_await session.data(std::move(request));
    } catch (const NetError&) {
        throw ZVRoomError(Kind::offline);
    }
    log("POST /v1/rooms -> " + QString::number(response.status));
    if (response.status != kCreated) throwCreationRefusal(response);
    const auto reply = decodeRecord(parseJson(response.body), decodeCreateReply);
    if (!reply) throw ZVRoomError(Kind::protocolError);
    co_return *reply;
}

Task<ZVRoomTransport::Opened> ZVRoomURLTransport::connect(QString host, RoomEntry entry) {
    const auto socket = std::make_shared<ServiceSocket>(sessionFor(host), socketRequest(host, entry, false));
    co_return Opened{socket, co_await socket->receiveFirst()};
}

Task<> ZVRoomURLTransport::notifyUpdating(QString host, QString link, std::optional<QString> nameBox) {
    ServiceSocket socket(sessionFor(host), socketRequest(host, {.link = link, .nameBox = nameBox}, true));
    try {
        co_await socket.receiveFirst();
    } catch (const ZVRoomError&) {
        // The request was the notice; the service is expected to refuse it.
    }
    log("ws updating -> " + QString::number(socket.upgradeStatus()));
}

HttpSession ZVRoomURLTransport::sessionFor(const QString& host) const {
    return urlSession_ ? *urlSession_ : ZVNet::session(host);
}

HttpRequest ZVRoomURLTransport::socketRequest(const QString& host, const RoomEntry& entry, bool updating) const {
    HttpRequest request{.url = QUrl("wss://" + host + "/ws"), .timeoutSeconds = kTimeoutSeconds};
    protocol_.stamp(request, updating);
    if (entry.link) request.headers.set(ZVRoomHeader::link, entry.link->toUtf8());
    if (entry.secret) request.headers.set(ZVRoomHeader::secret, entry.secret->toUtf8());
    if (entry.nameBox && !entry.nameBox->isEmpty()) request.headers.set(ZVRoomHeader::nameBox, entry.nameBox->toUtf8());
    return request;
}

void ZVRoomURLTransport::log(const QString& line) const {
    if (log_) log_(line);
}

} // namespace zv
