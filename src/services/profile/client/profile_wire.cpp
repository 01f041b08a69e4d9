#include "services/profile/client/profile_wire.h"

#include "runtime/dates.h"
#include "runtime/encoding.h"

namespace zv::profile_wire {
namespace {

using Client = ZVProfileClient;

auto decoded(const QByteArray& body, auto decode) {
    auto record = decodeRecord(parseJson(body), decode);
    if (!record) throw ZVAccountError(ZVAccountError::Kind::malformedResponse);
    return std::move(*record);
}

Json changeJson(const Client::Outgoing& item) {
    return {
        {"app", rawValue(item.app)},
        {"base_rev", item.baseRev},
        {"payload", toBase64(item.payload)},
        {"updated_at", formatRfc3339(item.updatedAt, DatePrecision::milliseconds)},
    };
}

/// A wire record as read: every member of its type and a readable date. Its app and payload are tested
/// when it becomes a record.
struct WireItem {
    QString kind;
    QString id;
    QString app;
    std::int64_t rev;
    double updatedAt;
    bool deleted;
    QString payload;
};

WireItem readItem(JsonRecord item) {
    return {
        .kind = item.required<QString>("kind"),
        .id = item.required<QString>("id"),
        .app = item.required<QString>("app"),
        .rev = item.required<std::int64_t>("rev"),
        .updatedAt = JsonRecord::valueOf(parseRfc3339(item.required<QString>("updated_at"))),
        .deleted = item.required<bool>("deleted"),
        .payload = item.optional<QString>("payload").value_or(QString()),
    };
}

ZVProfileRecord recordOf(const WireItem& item) {
    ZVProfileRecord record{
        .kind = item.kind,
        .id = item.id,
        .app = JsonRecord::valueOf(profileAppFromRawValue(item.app)),
        .rev = item.rev,
        .updatedAt = item.updatedAt,
        .deleted = item.deleted,
        .payload = JsonRecord::valueOf(parseBase64(item.payload)),
    };
    if (record.deleted) record.payload.clear();
    return record;
}

ZVProfileRecord decodeItem(JsonRecord item) {
    return recordOf(readItem(item));
}

Client::Stored decodeStored(JsonRecord answer) {
    return {answer.required<std::int64_t>("rev")};
}

Client::Conflict decodeConflict(JsonRecord answer) {
    const auto current = answer.optional<JsonRecord>("current");
    return {current ? std::optional(decodeItem(*current)) : std::nullopt};
}

Client::BatchItem decodeBatchItem(JsonRecord result) {
    // Every member is read whatever the status, so a mistyped one spoils the answer even where it goes unused.
    const auto status = result.required<QString>("status");
    const auto rev = result.optional<std::int64_t>("rev");
    const auto currentMember = result.optional<JsonRecord>("current");
    const auto current = currentMember ? std::optional(readItem(*currentMember)) : std::nullopt;
    const auto error = result.optional<JsonRecord>("error");
    const auto code = error ? error->optional<QString>("code") : std::nullopt;
    if (status == "ok") return Client::Stored{JsonRecord::valueOf(rev)};
    if (status == "conflict") return Client::Conflict{current ? std::optional(recordOf(*current)) : std::nullopt};
    return Client::Failed{code.value_or("unknown")};
}

} // namespace

QByteArray putBody(const Client::Outgoing& item) {
    return dumpJson(changeJson(item));
}

QByteArray batchBody(const std::vector<Client::Outgoing>& items) {
    Json changes = Json::array();
    for (const Client::Outgoing& item : items) {
        changes.push_back(changeJson(item));
        changes.back().update({{"id", item.id}, {"kind", item.kind}});
    }
    return dumpJson({{"items", changes}});
}

QByteArray haveBody(const QStringList& shas) {
    return dumpJson({{"sha", std::vector(shas.begin(), shas.end())}});
}

Client::Page page(const QByteArray& body) {
    return decoded(body, [](JsonRecord answer) {
        return Client::Page{
            .items = answer.list("items", decodeItem),
            .next = answer.optional<QString>("next"),
            .more = answer.optional<bool>("more").value_or(false),
        };
    });
}

Client::Stored stored(const QByteArray& body) {
    return decoded(body, decodeStored);
}

Client::Conflict conflict(const QByteArray& body) {
    return decoded(body, decodeConflict);
}

std::vector<Client::BatchItem> batchResults(const QByteArray& body, std::size_t itemsSent) {
    return decoded(body, [itemsSent](JsonRecord answer) {
        auto results = answer.list("results", decodeBatchItem);
        if (results.size() != itemsSent) throw MalformedRecord();
        return results;
    });
}

QStringList missing(const QByteArray& body) {
    return decoded(body, [](JsonRecord answer) { return answer.required<QStringList>("missing"); });
}

ZVAccountError asAccountError(const HttpResponse& rejected) {
    // The account API's other codes have no meaning here.
    static const QStringList knownCodes{"server_error",    "token_expired", "token_invalid",   "session_revoked",
                                        "account_blocked", "rate_limited",  "invalid_request", "not_found"};
    const auto code = serviceErrorCode(rejected.body);
    const bool isKnown = code && knownCodes.contains(*code);
    auto error = ZVAccountError::from(isKnown ? code : std::nullopt, rejected.status, rejected.retryAfter());
    if (error.kind == ZVAccountError::Kind::unknown) error.code = code;
    return error;
}

} // namespace zv::profile_wire
