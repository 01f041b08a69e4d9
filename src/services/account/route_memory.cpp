#include "services/account/route_memory.h"

#include "runtime/dates.h"
#include "runtime/json_record.h"

#include <algorithm>

namespace zv {
namespace {

constexpr double kRegionLifeSeconds = 7 * 86400;

RouteMemory::Region decodeRegion(JsonRecord record) {
    return {record.required<std::int64_t>("ru") == 1 ? 1 : 0, fromSecondsSince2001(record.required<double>("at"))};
}

RouteMemory::Verdict decodeVerdict(JsonRecord record) {
    return {record.required<QString>("net"), record.required<QString>("ep"),
            fromSecondsSince2001(record.required<double>("until")), record.required<QString>("why")};
}

} // namespace

RouteMemory::RouteMemory(std::optional<std::filesystem::path> file, const Clock& clock)
    : file_(std::move(file)), clock_(clock) {
    if (file_) load();
    prune();
}

std::optional<RouteMemory::Region> RouteMemory::region(const QString& net) const {
    const auto found = saved_.regions.find(net);
    return found == saved_.regions.end() ? std::nullopt : std::optional(found->second);
}

void RouteMemory::setRegion(const QString& net, int ru) {
    saved_.regions[net] = {ru, clock_.now()};
    persist();
}

std::vector<RouteMemory::Verdict> RouteMemory::liveVerdicts(const QString& net) const {
    std::vector<Verdict> live = saved_.verdicts;
    std::erase_if(live, [&](const Verdict& verdict) { return verdict.net != net || verdict.until <= clock_.now(); });
    return live;
}

void RouteMemory::mark(const QString& net, const QString& ep, double holdSeconds, const QString& why) {
    const double until = clock_.now() + holdSeconds;
    const auto concerns = [&](const Verdict& verdict) { return verdict.net == net && verdict.ep == ep; };
    std::erase_if(saved_.verdicts, [&](const Verdict& verdict) { return concerns(verdict) && verdict.until <= until; });
    if (std::ranges::none_of(saved_.verdicts, concerns)) saved_.verdicts.push_back({net, ep, until, why});
    persist();
}

void RouteMemory::load() {
    const auto decode = [](JsonRecord record) {
        Saved saved{.verdicts = record.list("verdicts", decodeVerdict)};
        const JsonRecord regions = record.required<JsonRecord>("regions");
        for (const auto& [net, region] : regions.json().items())
            saved.regions[fromUtf8(net)] = decodeRegion(JsonRecord(region));
        return saved;
    };
    saved_ = decodeRecord(readJsonFile(*file_), decode).value_or(Saved());
}

void RouteMemory::prune() {
    const double now = clock_.now();
    std::erase_if(saved_.verdicts, [now](const Verdict& verdict) { return verdict.until <= now; });
    std::erase_if(saved_.regions, [now](const auto& entry) { return now - entry.second.at >= kRegionLifeSeconds; });
}

void RouteMemory::persist() {
    prune();
    if (!file_) return;
    Json document = {{"regions", Json::object()}, {"verdicts", Json::array()}};
    for (const auto& [net, region] : saved_.regions) {
        document["regions"][net.toStdString()] = {{"ru", region.ru}, {"at", toSecondsSince2001(region.at)}};
    }
    for (const Verdict& verdict : saved_.verdicts) {
        document["verdicts"].push_back({{"net", verdict.net},
                                        {"ep", verdict.ep},
                                        {"until", toSecondsSince2001(verdict.until)},
                                        {"why", verdict.why}});
    }
    std::ignore = writeJsonFile(*file_, document); // tried again at the next change
}

} // namespace zv
