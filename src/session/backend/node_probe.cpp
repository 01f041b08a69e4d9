#include "session/backend/node_probe.h"

#include "engine/link/node_probe.h"
#include "runtime/net/service_profile.h"
#include "services/placement/net_hosts.h"

namespace zv {

std::vector<Json> NodeProbe::run(const std::vector<Target>& targets, const std::optional<QString>& token, int ms,
                                 const std::optional<QString>& ca) {
    constexpr std::size_t kMostTargets = 8;
    constexpr int kLongestName = 23;
    constexpr int kLongestAddress = 255;
    constexpr int kEngineDefault = 0;
    if (targets.empty()) return {};

    std::vector<zv_np_res> records;
    for (const Target& target : std::span(targets).first(std::min(targets.size(), kMostTargets))) {
        records.push_back({utf8Prefix(target.name, kLongestName).toStdString(),
                           utf8Prefix(target.relay, kLongestAddress).toStdString(), ZVNet::engineRU(target.relay)});
    }
    zv_np_run(records, token.value_or("").toStdString(), ms,
              ca.value_or(ServiceProfile::current()->caFile).toStdString(), kEngineDefault, kEngineDefault);

    std::vector<Json> results;
    for (const zv_np_res& record : records) {
        if (auto result = parseJsonObject(zv_np_json(record))) results.push_back(std::move(*result));
    }
    return results;
}

} // namespace zv
