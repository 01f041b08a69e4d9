#include "base/status/drop_watch.h"

#include "base/language/kit_catalog.h"
#include "runtime/numbers.h"

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

/// Keeps the moment since which a condition has held without a break.
void track(std::optional<double>& since, bool holds, double now) {
    since = holds ? std::optional(since.value_or(now)) : std::nullopt;
}

} // namespace

std::optional<ZVDropReason> ZVDropWatch::reason(const ZVDropFacts& facts) {
    if (facts.netUp == false) return ZVDropReason::noInternet;
    if (facts.serverUp == false) return ZVDropReason::serverDown;
    if (facts.peerInRoom == false) return ZVDropReason::peerOffline;
    return std::nullopt;
}

std::optional<ZVDropInfo> ZVDropWatch::feed(const ZVDropFacts& facts, double now) {
    const auto why = facts.reconnecting ? reason(facts) : std::nullopt;
    track(since_, facts.reconnecting, now);
    track(ownSince_, why && why != ZVDropReason::peerOffline, now);
    track(peerSince_, why == ZVDropReason::peerOffline, now);

    if (!since_) return std::nullopt;
    if (now - *since_ < quietSeconds || !why) return ZVDropInfo{};
    const double deadline = (ownSince_ ? *ownSince_ : *peerSince_) + holdSeconds;
    return ZVDropInfo{why, std::max(0, saturate<int>(std::ceil(deadline - now)))};
}

QString ZVDropCopy::reason(ZVDropReason reason, ZVLinkRole role, const QString& peer, ZVLang lang) {
    if (reason == ZVDropReason::noInternet) return ZVKitCatalog::text("drop.noInternet", lang);
    if (reason == ZVDropReason::serverDown) return ZVKitCatalog::text("drop.server", lang);
    return ZVKitCatalog::text("drop.peerOffline", lang, {{"name", peerDisplayName(peer, role, lang)}});
}

QString ZVDropCopy::ends(int seconds, ZVLang lang) {
    const int left = std::max(0, seconds);
    return ZVKitCatalog::text("drop.ends", lang, {{"time", QString::asprintf("%d:%02d", left / 60, left % 60)}});
}

QString ZVDropCopy::endNow(ZVLang lang) {
    return ZVKitCatalog::text("drop.endNow", lang);
}

} // namespace zv
