#include "services/talk/signaling/ice_server.h"

#include "runtime/numbers.h"

namespace zv {
namespace {

QStringList urlsOf(const Json& entry) {
    if (const auto single = jsonText(entry, "urls")) return {*single};
    return jsonTexts(entry, "urls").value_or(QStringList());
}

} // namespace

TalkIceServers decodeTalkIceServers(const Json& list) {
    TalkIceServers servers;
    if (!list.is_array()) return servers;
    for (const Json& entry : list) {
        if (!entry.is_object()) continue;
        servers.push_back({.urls = urlsOf(entry),
                           .username = jsonText(entry, "username"),
                           .credential = jsonText(entry, "credential"),
                           .expiresAt = saturate(jsonNumber(entry, "expires_at").value_or(0))});
    }
    return servers;
}

} // namespace zv
