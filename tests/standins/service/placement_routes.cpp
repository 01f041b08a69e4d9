#include "standins/service/placement_routes.h"

#include "os/clock.h"

namespace zv::standin {
namespace {

constexpr std::int64_t kListLifeSeconds = 60 * 86400;

std::string base64Of(os::ByteView bytes) {
    return QByteArrayView(bytes).toByteArray().toBase64().toStdString();
}

} // namespace

PlacementRoutes::PlacementRoutes(WebServer& server, nlohmann::json nodes) : server_(server), nodes_(std::move(nodes)) {
    publish(list(1));
    server_.route("GET", "/v1/bootstrap", [this](const Request&) { return Response{200, published_}; });
    server_.route("GET", "/v1/region",
                  [this](const Request&) { return Response::json({{"ru", askerInRussia_ ? 1 : 0}}); });
}

QString PlacementRoutes::publicKey() const {
    return QString::fromStdString(base64Of(os::ed25519PublicKey(seed_)));
}

nlohmann::json PlacementRoutes::list(int seq) const {
    const auto now = static_cast<std::int64_t>(os::unixSeconds());
    return {{"v", 1}, {"seq", seq}, {"issued", now}, {"expires", now + kListLifeSeconds}, {"nodes", nodes_}};
}

QByteArray PlacementRoutes::envelope(const nlohmann::json& list, const os::Key& seed) {
    const std::string text = list.dump();
    const os::ByteView payload = os::asBytes(text);
    return Response::json({{"v", 1}, {"payload", base64Of(payload)}, {"sig", base64Of(os::ed25519Sign(seed, payload))}})
        .body;
}

void PlacementRoutes::publish(const nlohmann::json& list) {
    server_.run([&] { published_ = envelope(list); });
}

void PlacementRoutes::setAskerInRussia(bool inRussia) {
    server_.run([&] { askerInRussia_ = inRussia; });
}

} // namespace zv::standin
