#include "services/placement/bootstrap.h"

#include "runtime/encoding.h"
#include "runtime/net/service_profile.h"
#include "runtime/net/url_parts.h"
#include "runtime/numbers.h"

#include <algorithm>
#include <set>

namespace zv {
namespace {

using Kind = BootstrapError::Kind;

constexpr std::int64_t kFormatVersion = 1;
constexpr std::uint64_t kLongestLifeSeconds = 90 * 86400;
constexpr double kClockSkewSeconds = 600;

struct Envelope {
    std::int64_t version;
    QString payload;
    QString signature;
};

Envelope decodeEnvelope(JsonRecord record) {
    return {record.required<std::int64_t>("v"), record.required<QString>("payload"), record.required<QString>("sig")};
}

BootstrapNode decodeNode(JsonRecord record) {
    return {
        .name = record.required<QString>("name"),
        .region = record.required<QString>("region"),
        .hub = record.required<QString>("hub"),
        .relay = record.required<QString>("relay"),
        .turn = record.optional<QString>("turn"),
        .priority = record.required<std::int64_t>("priority"),
    };
}

QByteArray signedPayload(const Envelope& envelope, const std::vector<os::Key>& keys) {
    const auto payload = parseBase64(envelope.payload);
    const auto signature = parseBase64(envelope.signature);
    const auto accepts = [&](const os::Key& key) {
        return os::ed25519Verify(key, byteSpan(*payload), byteSpan(*signature));
    };
    if (!payload || !signature || std::ranges::none_of(keys, accepts)) throw BootstrapError(Kind::signature);
    return *payload;
}

bool isHubUrl(const QString& text) {
    const auto url = UrlParts::parse(text);
    if (!url || url->scheme != "https" || url->host.value_or("").isEmpty()) return false;
    return (url->path.isEmpty() || url->path == "/") && !url->query && !url->user;
}

bool isAddress(const QString& text) {
    const qsizetype colon = text.lastIndexOf(':');
    if (colon <= 0) return false;
    const QString host = text.left(colon);
    const std::int64_t port = parseInteger(text.mid(colon + 1)).value_or(0);
    return !host.contains(' ') && !host.contains('/') && !host.contains(';') && port >= 1 && port <= 65535;
}

bool isWellFormed(const BootstrapNode& node) {
    const QString turn = node.turn.value_or("");
    return !node.name.isEmpty() && isHubUrl(node.hub) && isAddress(node.relay) && (turn.isEmpty() || isAddress(turn));
}

void checkTimes(const BootstrapList& list, std::optional<double> now) {
    // Unsigned, because the distance between two extreme times does not fit a signed integer.
    const std::uint64_t life = static_cast<std::uint64_t>(list.expires) - static_cast<std::uint64_t>(list.issued);
    if (list.issued >= list.expires || life > kLongestLifeSeconds) throw BootstrapError(Kind::life);
    if (!now) return;
    if (list.issued > saturate(*now + kClockSkewSeconds)) throw BootstrapError(Kind::future);
    if (saturate(*now) >= list.expires) throw BootstrapError(Kind::expired);
}

} // namespace

bool BootstrapNode::isRU() const {
    return region.toLower() == "ru";
}

bool BootstrapNode::precedes(const BootstrapNode& other) const {
    // UTF-8 sorts by code point, as the producer's side does; UTF-16 does not.
    return priority != other.priority ? priority < other.priority : name.toUtf8() < other.name.toUtf8();
}

std::optional<BootstrapNode> BootstrapList::preferred() const {
    if (nodes.empty()) return std::nullopt;
    return std::ranges::min(nodes, &BootstrapNode::precedes);
}

QStringList BootstrapList::roomHosts() const {
    QStringList hosts;
    for (const BootstrapNode& node : nodes) {
        if (const auto host = UrlParts::hostOf(node.hub)) hosts << host->toLower();
    }
    return hosts;
}

BootstrapList BootstrapList::decode(JsonRecord record) {
    return {
        .v = record.required<std::int64_t>("v"),
        .seq = record.required<std::int64_t>("seq"),
        .issued = record.required<std::int64_t>("issued"),
        .expires = record.required<std::int64_t>("expires"),
        .nodes = record.list("nodes", decodeNode),
    };
}

Json BootstrapList::json() const {
    Json entries = Json::array();
    for (const BootstrapNode& node : nodes) {
        Json entry = {{"name", node.name},
                      {"region", node.region},
                      {"hub", node.hub},
                      {"relay", node.relay},
                      {"priority", node.priority}};
        if (node.turn) entry["turn"] = *node.turn;
        entries.push_back(std::move(entry));
    }
    return {{"v", v}, {"seq", seq}, {"issued", issued}, {"expires", expires}, {"nodes", entries}};
}

QStringList Bootstrap::trustedKeys() {
    return ServiceProfile::current()->nodeListKeys;
}

std::vector<QUrl> Bootstrap::endpoints() {
    const auto profile = ServiceProfile::current();
    std::vector<QUrl> urls(profile->nodeListEndpoints.begin(), profile->nodeListEndpoints.end());
    std::erase_if(urls, [](const QUrl& url) { return !url.isValid(); });
    return urls;
}

QString Bootstrap::fallbackHub() {
    return ServiceProfile::current()->fallbackHub();
}

QString Bootstrap::fallbackRelay() {
    return ServiceProfile::current()->fallbackRelay;
}

QStringList Bootstrap::ruAliasHosts() {
    return {ServiceProfile::current()->secondApiHost};
}

std::vector<os::Key> Bootstrap::keys(const QStringList& texts) {
    std::vector<os::Key> found;
    for (const QString& text : texts) {
        const QByteArray bytes = parseBase64(text).value_or(QByteArray());
        if (bytes.size() == os::kKeyBytes) std::ranges::copy(byteSpan(bytes), found.emplace_back().begin());
    }
    return found;
}

BootstrapList Bootstrap::verify(const QByteArray& envelope, const std::vector<os::Key>& keys,
                                std::optional<double> now) {
    if (envelope.size() > kMaxEnvelopeBytes) throw BootstrapError(Kind::tooBig);
    const auto opened = decodeRecord(parseJson(envelope), decodeEnvelope);
    if (!opened) throw BootstrapError(Kind::envelope);
    if (opened->version != kFormatVersion) throw BootstrapError(Kind::version);

    const auto list = decodeRecord(parseJson(signedPayload(*opened, keys)), BootstrapList::decode);
    if (!list) throw BootstrapError(Kind::payload);
    check(*list, now);
    return *list;
}

void Bootstrap::check(const BootstrapList& list, std::optional<double> now) {
    if (list.v != kFormatVersion || list.seq < 1) throw BootstrapError(Kind::version);
    checkTimes(list, now);
    if (list.nodes.empty()) throw BootstrapError(Kind::empty);
    std::set<QString> names;
    for (const BootstrapNode& node : list.nodes) {
        if (!names.insert(node.name).second || !isWellFormed(node)) throw BootstrapError(Kind::node, node.name);
    }
}

} // namespace zv
