#include "services/placement/node_verdicts.h"

#include "os/folders.h"
#include "runtime/dates.h"
#include "runtime/json_record.h"

namespace zv {
namespace {

using Entry = NodeVerdicts::Entry;

constexpr std::size_t kMaxVerdicts = 32;
constexpr double kClockSkewSeconds = 60;

bool isLive(const Entry& entry, double now) {
    return now - entry.at < NodeVerdicts::ttl && entry.at <= now + kClockSkewSeconds;
}

Entry decodeEntry(JsonRecord record) {
    return {record.required<QString>("net"), record.required<QString>("node"),
            fromSecondsSince2001(record.required<double>("at")), record.required<QString>("why")};
}

NodeVerdicts decodeStore(JsonRecord record) {
    return {record.list("items", decodeEntry), record.required<QString>("lastNet"), record.optional<bool>("r284")};
}

std::set<QString> liveNodes(const std::vector<Entry>& items, const QString& net, double now,
                            const std::optional<QString>& why) {
    std::set<QString> nodes;
    for (const Entry& item : items) {
        if (!net.isEmpty() && item.net == net && isLive(item, now) && (!why || item.why == why))
            nodes.insert(item.node);
    }
    return nodes;
}

} // namespace

std::filesystem::path NodeVerdicts::defaultURL() {
    return os::folder(os::Folder::cache) / "ZOLVANE/node-verdict.json";
}

NodeVerdicts NodeVerdicts::load(const std::filesystem::path& file, double now) {
    NodeVerdicts store = decodeRecord(readJsonFile(file), decodeStore).value_or(NodeVerdicts());
    store.purgeR284();
    store.prune(now);
    return store;
}

bool NodeVerdicts::save(const std::filesystem::path& file) const {
    Json document = {{"items", Json::array()}, {"lastNet", lastNet}};
    for (const Entry& item : items) {
        document["items"].push_back(
            {{"net", item.net}, {"node", item.node}, {"at", toSecondsSince2001(item.at)}, {"why", item.why}});
    }
    if (r284) document["r284"] = *r284;
    return !writeJsonFile(file, document);
}

std::set<QString> NodeVerdicts::active(const QString& net, double now) const {
    return liveNodes(items, net, now, std::nullopt);
}

std::set<QString> NodeVerdicts::roomDead(const QString& net, double now) const {
    return liveNodes(items, net, now, roomDeadWhy);
}

std::optional<Entry> NodeVerdicts::entry(const QString& net, const QString& node) const {
    for (const Entry& item : items) {
        if (item.net == net && item.node == node) return item;
    }
    return std::nullopt;
}

void NodeVerdicts::mark(const QString& net, const QString& node, const QString& why, double now) {
    if (net.isEmpty()) return;
    Entry verdict{net, node, now, why};
    prune(now);
    clear(verdict.net, verdict.node);
    items.push_back(std::move(verdict));
    if (items.size() > kMaxVerdicts) items.erase(items.begin(), items.end() - kMaxVerdicts);
}

bool NodeVerdicts::clear(const QString& net, const QString& node) {
    return std::erase_if(items, [=](const Entry& item) { return item.net == net && item.node == node; }) > 0;
}

bool NodeVerdicts::clearRoomDead(const QString& node) {
    return std::erase_if(items, [=](const Entry& item) { return item.node == node && item.why == roomDeadWhy; }) > 0;
}

void NodeVerdicts::prune(double now) {
    std::erase_if(items, [now](const Entry& item) { return !isLive(item, now); });
}

int NodeVerdicts::purgeR284() {
    if (std::exchange(r284, true) == true) return 0;
    purged = static_cast<int>(
        std::erase_if(items, [](const Entry& item) { return item.why.startsWith(pairDownWhyPrefix); }));
    return purged;
}

} // namespace zv
