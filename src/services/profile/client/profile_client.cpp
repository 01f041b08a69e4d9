#include "services/profile/client/profile_client.h"

#include "runtime/encoding.h"
#include "runtime/net/url_parts.h"
#include "runtime/numbers.h"
#include "services/profile/client/profile_wire.h"

#include <QRegularExpression>

#include <algorithm>

namespace zv {
namespace {

constexpr double kRequestTimeoutSeconds = 60;
constexpr const char* kItemsPath = "/profile/items";
constexpr const char* kBlobsPath = "/profile/blobs";

constexpr int kCreated = 201;
constexpr int kBadRequest = 400;
constexpr int kNotFound = 404;
constexpr int kConflict = 409;
constexpr int kTooLarge = 413;

void require(bool isSendable) {
    if (!isSendable) throw ZVAccountError(ZVAccountError::Kind::invalidRequest);
}

/// A key may have come from the service, and a server resolves dot segments to some other resource.
void requireSafeInPath(const QString& kind, const QString& id) {
    const auto isDotSegment = [](const QString& text) { return text == "." || text == ".."; };
    require(isValidProfileKey(kind, id) && !isDotSegment(kind) && !isDotSegment(id));
}

QString pathOfKind(const QString& kind) {
    return kItemsPath + ('/' + kind);
}

QString blobSegment(const QString& sha) {
    require(ZVProfileClient::validSHA(sha));
    return '/' + sha;
}

} // namespace

ZVProfileClient::ZVProfileClient(std::shared_ptr<ZVApiRoute> route, LogLine log)
    : route_(std::move(route)), log_(std::move(log)) {}

ZVProfileClient::ZVProfileClient(const QUrl& baseURL, std::optional<HttpSession> urlSession, LogLine log)
    : ZVProfileClient(ZVApiRoute::fixed(baseURL, urlSession), std::move(log)) {}

Task<ZVProfileClient::Page> ZVProfileClient::list(QString access, std::optional<QString> since, int limit) const {
    QString query = "?limit=" + QString::number(limit);
    if (since && !since->isEmpty()) query += "&since=" + percentEncode(*since);
    const HttpResponse response = co_await perform(access, {.method = "GET", .path = kItemsPath, .detail = query});
    co_return profile_wire::page(response.body);
}

Task<ZVProfileClient::PutResult> ZVProfileClient::put(QString access, Outgoing item) const {
    requireSafeInPath(item.kind, item.id);
    const Call call{.method = "PUT",
                    .path = pathOfKind(item.kind),
                    .detail = '/' + item.id,
                    .body = profile_wire::putBody(item),
                    .pass = {kConflict, kTooLarge}};
    const HttpResponse response = co_await perform(access, call);
    if (response.status == kTooLarge) co_return TooLarge();
    if (response.status == kConflict) co_return profile_wire::conflict(response.body);
    co_return profile_wire::stored(response.body);
}

Task<ZVProfileClient::DeleteResult> ZVProfileClient::deleteItem(QString access, QString kind, QString id,
                                                                std::int64_t baseRev) const {
    requireSafeInPath(kind, id);
    const Call call{.method = "DELETE",
                    .path = pathOfKind(kind),
                    .detail = '/' + id + "?base_rev=" + QString::number(baseRev),
                    .pass = {kNotFound, kConflict}};
    const HttpResponse response = co_await perform(access, call);
    if (response.status == kNotFound) co_return Missing();
    if (response.status == kConflict) co_return profile_wire::conflict(response.body);
    co_return Deleted();
}

Task<std::vector<ZVProfileClient::BatchItem>> ZVProfileClient::batch(QString access,
                                                                     std::vector<Outgoing> items) const {
    const Call call{.method = "POST", .path = "/profile/items:batch", .body = profile_wire::batchBody(items)};
    const HttpResponse response = co_await perform(access, call);
    co_return profile_wire::batchResults(response.body, items.size());
}

bool ZVProfileClient::validSHA(const QString& text) {
    static const QRegularExpression pattern(R"(\A[0-9a-f]{64}\z)");
    return pattern.match(text).hasMatch();
}

Task<std::optional<QByteArray>> ZVProfileClient::getBlob(QString access, QString sha) const {
    const Call call{.method = "GET",
                    .path = kBlobsPath,
                    .detail = blobSegment(sha),
                    .pass = {kNotFound},
                    .maxResponseBytes = kMaxBlobBytes};
    const HttpResponse response = co_await perform(access, call);
    if (response.status == kNotFound) co_return std::nullopt;
    co_return response.body;
}

Task<std::optional<std::int64_t>> ZVProfileClient::headBlob(QString access, QString sha) const {
    const Call call{.method = "HEAD", .path = kBlobsPath, .detail = blobSegment(sha), .pass = {kNotFound}};
    const HttpResponse response = co_await perform(access, call);
    if (response.status == kNotFound) co_return std::nullopt;
    co_return parseInteger(QString::fromLatin1(response.headers.value("Content-Length").value_or(""))).value_or(0);
}

Task<QStringList> ZVProfileClient::have(QString access, QStringList shas) const {
    require(!shas.isEmpty() && shas.size() <= kMaxHaveDigests && std::ranges::all_of(shas, validSHA));
    const Call call{.method = "POST", .path = "/profile/blobs:have", .body = profile_wire::haveBody(shas)};
    const HttpResponse response = co_await perform(access, call);
    co_return profile_wire::missing(response.body);
}

Task<ZVProfileClient::BlobPutResult> ZVProfileClient::putBlob(QString access, QString sha, QByteArray data) const {
    const Call call{.method = "PUT",
                    .path = kBlobsPath,
                    .detail = blobSegment(sha),
                    .body = data,
                    .contentType = "application/octet-stream",
                    .pass = {kBadRequest, kTooLarge}};
    const HttpResponse response = co_await perform(access, call);
    switch (response.status) {
    case kCreated: co_return BlobPutResult::created;
    case kBadRequest: co_return BlobPutResult::hashMismatch;
    case kTooLarge:
        if (serviceErrorCode(response.body) == "quota_exceeded") co_return BlobPutResult::overQuota;
        co_return BlobPutResult::tooLarge;
    default: co_return BlobPutResult::exists;
    }
}

Task<> ZVProfileClient::deleteBlob(QString access, QString sha) const {
    co_await perform(access, {.method = "DELETE", .path = kBlobsPath, .detail = blobSegment(sha)});
}

Task<HttpResponse> ZVProfileClient::perform(QString access, Call call) const {
    const QString base = withoutTrailingSlashes(baseURL().toString(QUrl::FullyEncoded));
    HttpRequest request{.url = QUrl(base + call.path + call.detail, QUrl::StrictMode),
                        .method = call.method,
                        .headers = {{"Accept", "application/json"}, {"Authorization", "Bearer " + access.toUtf8()}},
                        .timeoutSeconds = kRequestTimeoutSeconds,
                        .maxResponseBytes = call.maxResponseBytes};
    require(request.url.isValid());
    if (call.body) {
        request.headers.set("Content-Type", call.contentType);
        request.body = *call.body;
    }

    const QString tag = call.method + ' ' + call.path;
    HttpResponse response = co_await route_->data(std::move(request), tag, log_);
    log_(tag + " → " + QString::number(response.status));
    if (!response.isSuccess() && !call.pass.contains(response.status)) throw profile_wire::asAccountError(response);
    co_return response;
}

} // namespace zv
