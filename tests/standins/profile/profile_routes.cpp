#include "standins/profile/profile_routes.h"

#include <QCryptographicHash>

namespace zv::standin {
namespace {

using nlohmann::json;

const QString kItemPath = "/v1/profile/items/*/*";
const QString kBlobPath = "/v1/profile/blobs/*";
/// Characters that a client must escape.
const QString kCursorPrefix = "at+&:";

QString textOf(const json& value) {
    return QString::fromStdString(value.get<std::string>());
}

QString addressIn(const Request& request) {
    return request.path.section('/', -2);
}

json wireForm(const QString& address, const ProfileRoutes::Item& item) {
    json form = {
        {"kind", address.section('/', 0, 0).toStdString()},
        {"id", address.section('/', 1).toStdString()},
        {"app", item.app.toStdString()},
        {"rev", item.rev},
        {"updated_at", item.updatedAt.toStdString()},
        {"deleted", item.deleted},
    };
    if (!item.deleted) form["payload"] = item.payload.toBase64().toStdString();
    return form;
}

} // namespace

std::int64_t ProfileRoutes::Profile::write(const QString& address, Item item) {
    item.rev = items[address].rev + 1;
    item.seq = ++seq;
    items[address] = item;
    return item.rev;
}

ProfileRoutes::ProfileRoutes(WebServer& server, AccountRoutes& accounts) : server_(server), accounts_(accounts) {
    addItemRoutes();
    addBlobRoutes();
}

std::map<QString, ProfileRoutes::Item> ProfileRoutes::items(const QString& account) {
    return server_.run([&] { return profiles_[account].items; });
}

std::map<QString, QByteArray> ProfileRoutes::payloads(const QString& account) {
    std::map<QString, QByteArray> live;
    for (const auto& [address, item] : items(account)) {
        if (!item.deleted) live[address] = item.payload;
    }
    return live;
}

std::map<QString, QByteArray> ProfileRoutes::blobs(const QString& account) {
    return server_.run([&] { return profiles_[account].blobs; });
}

void ProfileRoutes::putItem(const QString& account, const QString& address, const Item& item) {
    server_.run([&] { profiles_[account].write(address, item); });
}

void ProfileRoutes::setBlob(const QString& account, const QString& sha, const std::optional<QByteArray>& bytes) {
    server_.run([&] {
        profiles_[account].blobs.erase(sha);
        if (bytes) profiles_[account].blobs[sha] = *bytes;
    });
}

void ProfileRoutes::setLimits(Limits limits) {
    server_.run([&] { limits_ = limits; });
}

ProfileRoutes::Profile& ProfileRoutes::profileOf(const Request& request) {
    return profiles_[accounts_.accountOf(request).id];
}

void ProfileRoutes::addItemRoutes() {
    server_.route("GET", "/v1/profile/items", [this](const Request& request) { return list(request); });
    server_.route("POST", "/v1/profile/items:batch", [this](const Request& request) { return batch(request); });
    server_.route("DELETE", kItemPath, [this](const Request& request) { return remove(request); });
    server_.route("PUT", kItemPath, [this](const Request& request) {
        const json outcome = store(profileOf(request), addressIn(request), request.json());
        if (outcome["status"] == "ok") return Response::json(outcome);
        return Response::json(outcome, outcome["status"] == "conflict" ? 409 : 413);
    });
}

Response ProfileRoutes::list(const Request& request) {
    const QString cursor = request.query.queryItemValue("since", QUrl::FullyDecoded);
    if (!cursor.isEmpty() && !cursor.startsWith(kCursorPrefix)) return apiError(400, "invalid_request");
    std::int64_t position = cursor.mid(kCursorPrefix.size()).toLongLong();

    std::map<std::int64_t, json> changes;
    for (const auto& [address, item] : profileOf(request).items) {
        if (item.seq > position) changes[item.seq] = wireForm(address, item);
    }
    const std::size_t limit = request.query.queryItemValue("limit").toUInt();
    json page = json::array();
    for (const auto& [seq, form] : changes) {
        if (page.size() == limit) break;
        page.push_back(form);
        position = seq;
    }
    const QString next = kCursorPrefix + QString::number(position);
    return Response::json({{"items", page}, {"next", next.toStdString()}, {"more", changes.size() > page.size()}});
}

Response ProfileRoutes::batch(const Request& request) {
    Profile& profile = profileOf(request);
    const json changes = request.json()["items"];
    json results = json::array();
    for (const json& change : changes)
        results.push_back(store(profile, textOf(change.at("kind")) + '/' + textOf(change.at("id")), change));
    return Response::json({{"results", results}});
}

json ProfileRoutes::store(Profile& profile, const QString& address, const json& change) const {
    const Item item{.payload = QByteArray::fromBase64(textOf(change.at("payload")).toUtf8()),
                    .app = textOf(change.at("app")),
                    .updatedAt = textOf(change.at("updated_at"))};
    if (item.payload.size() > limits_.itemBytes) return {{"status", "error"}, {"error", {{"code", "quota_exceeded"}}}};

    const auto present = profile.items.find(address);
    const bool exists = present != profile.items.end();
    if (change.at("base_rev") != (exists ? present->second.rev : 0))
        return {{"status", "conflict"}, {"current", exists ? wireForm(address, present->second) : json()}};
    return {{"status", "ok"}, {"rev", profile.write(address, item)}};
}

Response ProfileRoutes::remove(const Request& request) {
    Profile& profile = profileOf(request);
    const QString address = addressIn(request);
    if (!profile.items.contains(address)) return apiError(404, "not_found");

    Item item = profile.items[address];
    if (request.query.queryItemValue("base_rev").toLongLong() != item.rev)
        return Response::json({{"current", wireForm(address, item)}}, 409);
    item.deleted = true;
    item.payload.clear();
    profile.write(address, item);
    return {204};
}

void ProfileRoutes::addBlobRoutes() {
    const auto get = [this](const Request& request) -> Response {
        const auto& blobs = profileOf(request).blobs;
        const auto found = blobs.find(request.lastSegment());
        return found == blobs.end() ? apiError(404, "not_found") : Response{200, found->second};
    };
    server_.route("GET", kBlobPath, get);
    server_.route("HEAD", kBlobPath, get);
    server_.route("PUT", kBlobPath, [this](const Request& request) { return putBlob(request); });
    server_.route("DELETE", kBlobPath, [this](const Request& request) {
        return profileOf(request).blobs.erase(request.lastSegment()) > 0 ? Response{204} : apiError(404, "not_found");
    });
    server_.route("POST", "/v1/profile/blobs:have", [this](const Request& request) {
        const Profile& profile = profileOf(request);
        const json asked = request.json()["sha"];
        json missing = json::array();
        for (const json& sha : asked) {
            if (!profile.blobs.contains(textOf(sha))) missing.push_back(sha);
        }
        return Response::json({{"missing", missing}});
    });
}

Response ProfileRoutes::putBlob(const Request& request) {
    Profile& profile = profileOf(request);
    const QString sha = request.lastSegment();
    if (request.body.size() > limits_.blobBytes) return apiError(413, "quota_exceeded");
    if (QCryptographicHash::hash(request.body, QCryptographicHash::Sha256).toHex() != sha.toUtf8())
        return apiError(400, "hash_mismatch");
    return {profile.blobs.try_emplace(sha, request.body).second ? 201 : 200};
}

} // namespace zv::standin
