#include "services/placement/net_hosts.h"

#include "runtime/net/url_parts.h"
#include "services/placement/bootstrap.h"
#include "services/placement/room_region.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace zv::ZVNet {
namespace {

struct MarkedHosts {
    std::mutex lock;
    std::set<QString> names;
};

MarkedHosts& marked() {
    static MarkedHosts hosts;
    return hosts;
}

} // namespace

QString norm(const QString& host) {
    QString name = host.contains("://") ? UrlParts::hostOf(host).value_or(host)
                                        : host.section(':', 0, 0, QString::SectionSkipEmpty);
    while (name.startsWith('.')) name.remove(0, 1);
    while (name.endsWith('.')) name.chop(1);
    return name.toLower();
}

bool isRU(const QString& host) {
    const QString name = norm(host);
    if (name.isEmpty()) return false;
    const QStringList builtIn = Bootstrap::ruAliasHosts();
    if (std::ranges::any_of(builtIn, [&](const QString& alias) { return norm(alias) == name; })) return true;
    const std::scoped_lock guard(marked().lock);
    return marked().names.contains(name);
}

bool engineRU(const QString& relay) {
    return isRU(relay);
}

void markRU(const QStringList& hosts) {
    const std::scoped_lock guard(marked().lock);
    for (const QString& host : hosts) {
        if (const QString name = norm(host); !name.isEmpty()) marked().names.insert(name);
    }
}

void learn(const BootstrapList& list) {
    for (const BootstrapNode& node : list.nodes) {
        if (node.isRU()) {
            markRU({node.hub, node.relay});
        } else if (const auto pipe = RoomRegion::pipeHub(node.hub)) {
            markRU({*pipe});
        }
    }
}

void configure(HttpSession& session, const QString& host) {
    if (isRU(host)) session.capsTlsAt12 = true;
}

HttpSession configuration(const QString& host, HttpSession base) {
    configure(base, host);
    return base;
}

HttpSession session(const QString& host) {
    return configuration(host, {});
}

HttpSession session(const QUrl& url) {
    return session(url.host());
}

} // namespace zv::ZVNet
